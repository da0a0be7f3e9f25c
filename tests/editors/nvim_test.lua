-- Neovim's own LSP client against varek-lsp, headless: started for a C file, then hover on
-- strcpy, completion of "strc", signature help inside memcpy( and, after the index is rebuilt
-- with one entry more, hover on that entry. The paths come from tests/editors/run.sh. Ends
-- Neovim with status 0 and the line "nvim: ok", or 1 with what failed.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end
local function finish()
  if #failures == 0 then
    io.stdout:write("nvim: ok\n")
    vim.cmd("qall!")
  else
    for _, f in ipairs(failures) do io.stderr:write("nvim: " .. f .. "\n") end
    vim.cmd("cquit 1")
  end
end

local ok, err = pcall(function()
  local client_id = vim.lsp.start_client({
    name = "varek-lsp",
    cmd = { os.getenv("VAREK_LSP_BIN") },
    root_dir = vim.fn.fnamemodify(os.getenv("VAREK_LSP_SOURCE"), ":h"),
    init_options = { manualDirectory = os.getenv("VAREK_LSP_MANUALS") },
  })
  assert(client_id, "the client did not start")
  vim.cmd("edit " .. os.getenv("VAREK_LSP_SOURCE"))
  vim.lsp.buf_attach_client(0, client_id)
  local client = vim.lsp.get_client_by_id(client_id)
  assert(vim.wait(10000, function() return client.initialized end, 10), "initialize was not answered")
  -- didOpen goes out once the client is initialized; a request after it sees the document.
  vim.wait(200)

  -- Lines and columns from 1 and 0, as the cursor counts them.
  local function at(line, col)
    vim.api.nvim_win_set_cursor(0, { line, col })
    return vim.lsp.util.make_position_params()
  end
  local function ask(method, params)
    local reply, problem = client.request_sync(method, params, 5000, 0)
    assert(reply, method .. ": " .. tostring(problem))
    assert(not reply.err, method .. ": " .. vim.inspect(reply.err))
    return reply.result
  end

  -- Hover on strcpy (line 5: "    strcpy(dst, src);").
  local hover = ask("textDocument/hover", at(5, 6))
  local text = hover and hover.contents and hover.contents.value or ""
  check(text:find("char *strcpy(char *dst, const char *src);", 1, true), "hover lacks the synopsis line: " .. text)
  check(hover and hover.contents.kind == "markdown", "hover is not Markdown")
  check(text:find("文字列をコピーする", 1, true), "hover lacks the description")

  -- Completion of "strc" (line 7: "    strc").
  local completion = ask("textDocument/completion", at(7, 8))
  local offered
  for _, item in ipairs(completion and completion.items or {}) do
    if item.label == "strcpy" then offered = item end
  end
  check(offered, "completion of strc does not offer strcpy")
  check(offered and offered.detail == "文字列をコピーする", "strcpy's item lacks its description: " .. vim.inspect(offered))
  if offered then
    local resolved = ask("completionItem/resolve", offered)
    local doc = resolved.documentation
    doc = type(doc) == "table" and doc.value or doc or ""
    check(doc:find("char *strcpy(", 1, true), "the resolved item lacks the synopsis: " .. vim.inspect(resolved))
  end

  -- Signature help after "memcpy(buf, " (line 6: "    memcpy(buf, src, 4);").
  local help = ask("textDocument/signatureHelp", at(6, 16))
  local signature = help and help.signatures and help.signatures[1]
  check(signature and signature.label:find("memcpy(void *dst, const void *src, size_t n)", 1, true),
    "signature help lacks memcpy's prototype: " .. vim.inspect(help))
  local names = {}
  for _, p in ipairs(signature and signature.parameters or {}) do
    local label = p.label
    if type(label) == "table" then label = signature.label:sub(label[1] + 1, label[2]) end
    table.insert(names, label)
  end
  check(table.concat(names, "|") == "void *dst|const void *src|size_t n", "memcpy's parameters: " .. vim.inspect(names))
  check(help and (help.activeParameter or signature.activeParameter) == 1, "the active parameter is not the second")

  -- No entry yet for tvrebuilt; after the rebuild the next request finds it.
  check(ask("textDocument/hover", at(8, 6)) == nil, "tvrebuilt has a hover before the rebuild")
  local status = os.execute("sh " .. os.getenv("VAREK_LSP_REBUILD"))
  check(status == 0 or status == true, "the rebuild failed")
  local rebuilt = ask("textDocument/hover", at(8, 6))
  local rtext = rebuilt and rebuilt.contents and rebuilt.contents.value or ""
  check(rtext:find("int tvrebuilt(int when);", 1, true), "the rebuilt index was not picked up: " .. rtext)

  -- Shutdown and exit, as Neovim ends a client.
  vim.lsp.stop_client(client_id)
  check(vim.wait(5000, function() return client.is_stopped() end, 10), "the server did not stop")
end)
if not ok then table.insert(failures, "error: " .. tostring(err)) end
finish()

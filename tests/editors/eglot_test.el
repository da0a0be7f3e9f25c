;;; eglot_test.el --- Emacs's eglot against varek-lsp, in --batch  -*- lexical-binding: t -*-
;; Started by tests/editors/run.sh, which names the paths in the environment: eglot manages the
;; C file, then hover on strcpy, completion of "strc" and signature help inside memcpy( go
;; through eglot's connection as eglot asks them. Prints "emacs: ok", or ends with status 1
;; and what failed.
(require 'eglot)
(require 'project)
(require 'cl-lib)

(defvar varek-failures nil)
(defun varek-check (ok what) (unless ok (push what varek-failures)))

(let* ((source (getenv "VAREK_LSP_SOURCE"))
       (dir (file-name-directory source))
       (eglot-sync-connect t)
       (eglot-connect-timeout 20)
       ;; The scratch directory is a project of its own, without version control.
       (project-find-functions (list (lambda (_dir) (cons 'transient dir)))))
  (condition-case err
      (progn
        (find-file source)
        (c-mode)
        (eglot '(c-mode) (project-current) 'eglot-lsp-server
               (list (getenv "VAREK_LSP_BIN") "-l" (getenv "VAREK_LSP_MANUALS")) "c")
        (let ((server (eglot-current-server)))
          (varek-check server "eglot did not connect")
          (cl-flet ((at (line col)
                      (goto-char (point-min))
                      (forward-line (1- line))
                      (move-to-column col)
                      (eglot--TextDocumentPositionParams)))
            ;; Hover on strcpy (line 5).
            (let* ((hover (jsonrpc-request server :textDocument/hover (at 5 6)))
                   (contents (plist-get hover :contents))
                   (text (if (stringp contents) contents (or (plist-get contents :value) ""))))
              (varek-check (string-search "char *strcpy(char *dst, const char *src);" text)
                           (format "hover lacks the synopsis line: %S" hover))
              (varek-check (string-search "文字列をコピーする" text) "hover lacks the description"))
            ;; Completion of "strc" (line 7).
            (let* ((reply (jsonrpc-request server :textDocument/completion (at 7 8)))
                   (items (append (plist-get reply :items) nil))
                   (item (cl-find "strcpy" items :key (lambda (i) (plist-get i :label)) :test #'equal)))
              (varek-check item "completion of strc does not offer strcpy")
              (varek-check (equal (plist-get item :detail) "文字列をコピーする")
                           (format "strcpy's item lacks its description: %S" item)))
            ;; Signature help inside memcpy( (line 6).
            (let* ((help (jsonrpc-request server :textDocument/signatureHelp (at 6 16)))
                   (signature (aref (plist-get help :signatures) 0)))
              (varek-check (string-search "memcpy(void *dst, const void *src, size_t n)"
                                          (plist-get signature :label))
                           (format "signature help lacks memcpy's prototype: %S" help))))
          (eglot-shutdown server)))
    (error (push (format "error: %S" err) varek-failures))))

(if varek-failures
    (progn (dolist (f (reverse varek-failures)) (message "emacs: %s" f))
           (kill-emacs 1))
  (princ "emacs: ok\n")
  (kill-emacs 0))

// The host services both programs use: files, directories, environment, terminal, /bin/sh.
// Nothing outside this folder calls the operating system for these things, and nothing in it
// knows the programs' own rules: it includes nothing of ours but the ASCII leaf.
#pragma once

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/replace.h"

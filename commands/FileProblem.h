// Why upsfw-cli cannot load a firmware file, said before the window's load tries it.
#pragma once

#include <string>

// Why `path` cannot be loaded: "" when nothing speaks against it.
std::string FileProblem(const std::string& path);

// The one line shown for a command-line mistake. It names the option, never the value given: values
// can be secrets (`--set packetKey=...`) and end up in terminal scroll-back, CI logs and bug reports.
#pragma once

#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace velora {

// Text for a parse error of `app` (its subcommands included), without "velora: " and without any
// value from the command line.
std::string OptionErrorText(const CLI::Error& error, const CLI::App& app);

}  // namespace velora

#include "app/OptionErrors.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <string_view>
#include <vector>

namespace velora {
namespace {

// The apps the parse went through: the main one and each subcommand chosen, innermost last.
std::vector<const CLI::App*> ParsedChain(const CLI::App& app) {
    std::vector<const CLI::App*> chain{&app};
    for (const CLI::App* at = &app;;) {
        const CLI::App* next = nullptr;
        for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; }))
            if (sub->parsed()) next = sub;
        if (next == nullptr) return chain;
        chain.push_back(next);
        at = next;
    }
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// True when `name` appears in `text` as a whole word.
bool Mentions(std::string_view text, std::string_view name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !IsWordChar(text[at - 1])) && (end == text.size() || !IsWordChar(text[end]))) return true;
    }
    return false;
}

// The option (or positional) of the parsed commands that the library's message is about, or "".
std::string OptionNamed(std::string_view message, const std::vector<const CLI::App*>& chain) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const CLI::Option* option : (*it)->get_options()) {
            for (const std::string& name : option->get_lnames())
                if (Mentions(message, "--" + name)) return "--" + name;
            for (const std::string& name : option->get_snames())
                if (Mentions(message, "-" + name)) return "-" + name;
            if (const std::string& positional = option->get_name(true, false); !positional.empty() &&
                positional[0] != '-' && Mentions(message, positional))
                return positional;
        }
    }
    return "";
}

// Arguments nothing took: option-like ones are names and shown without any "=value"; the others are
// values (perhaps a secret that lost its option) and only counted.
std::string ExtrasText(const std::vector<const CLI::App*>& chain) {
    std::vector<std::string> names;
    std::size_t hidden = 0;
    for (const CLI::App* app : chain) {
        std::vector<std::string> rest = app->remaining(false);
        // After FILE of a prefix command everything belongs to the script; only the first is in question.
        if (app->get_prefix_command() && rest.size() > 1) rest.resize(1);
        for (const std::string& arg : rest) {
            if (arg.size() > 1 && arg[0] == '-') names.push_back(arg.substr(0, arg.find('=')));
            else ++hidden;
        }
    }
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    if (!names.empty()) text = (names.size() == 1 ? "unknown option " : "unknown options ") + text;
    if (hidden > 0) {
        text += text.empty() ? "" : "; ";
        text += std::to_string(hidden) + (hidden == 1 ? " unexpected argument" : " unexpected arguments") +
                " (not shown)";
    }
    return text.empty() ? "unexpected arguments" : text;
}

}  // namespace

std::string OptionErrorText(const CLI::Error& error, const CLI::App& app) {
    const std::vector<const CLI::App*> chain = ParsedChain(app);
    const std::string message = error.what();
    // These say what is missing or which options clash; they carry no value from the command line.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) || dynamic_cast<const CLI::RequiredError*>(&error) ||
        dynamic_cast<const CLI::RequiresError*>(&error) || dynamic_cast<const CLI::ExcludesError*>(&error))
        return message.empty() ? error.get_name() : message;
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) return ExtrasText(chain);
    const std::string option = OptionNamed(message, chain);
    return option.empty() ? "the command line could not be read" : "bad value for " + option;
}

}  // namespace velora

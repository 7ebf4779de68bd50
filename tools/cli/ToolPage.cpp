/*
 * Turns a tool's tables into two texts: a roff man page and a line-by-line word list for shell
 * completion. The man page is put together section by section, with prose going through Body,
 * which escapes it line by line, and short terms going straight to Escaped. tool.single chooses
 * between the page of one command, taken from commands[0], and a page with a section for each
 * command. Both results are returned as strings, and printing is left to the caller.
 */
#include "cli/ToolPage.h"

#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

const char kDefaultExitStatus[] = "0 success, 1 failure, 2 bad usage.";

// roff's escape character, minus signs (so that options copied from the
// page work) and a dot or quote that would start a request.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // roff looks for requests at the start of a line, and \& is a zero-width character that hides
    // the dot or quote: ".profile" becomes "\&.profile". Only the start of the whole string is
    // guarded, which is why Body passes one line at a time.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// A help text as roff: its lines filled, an empty line a new paragraph,
// indented lines (a command to type) kept as they are.
std::string Body(const std::string& text) {
    std::string out;
    // verbatim says that an .nf is open and still needs its .fi; paragraph says that an empty line
    // was seen and a .PP is due before the next text.
    bool verbatim = false;
    bool paragraph = false;
    size_t start = 0;
    // With <=, a text that ends in a newline gets one more pass with an empty line. That only sets
    // paragraph, and as no text follows, no stray .PP is written.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            if (verbatim) {
                out += ".fi\n";
                verbatim = false;
            }
            // Empty lines before the first text ask for no paragraph, and several in a row ask for
            // just one.
            paragraph = !out.empty();
            continue;
        }
        if (paragraph) {
            out += ".PP\n";
            paragraph = false;
        }
        const bool indented = line[0] == ' ';
        // Requests are written only when the mode changes. For "a", an empty line and "  b", the
        // output is a, .PP, .nf, the indented b, and the closing .fi from after the loop.
        if (indented != verbatim) {
            out += indented ? ".nf\n" : ".fi\n";
            verbatim = indented;
        }
        out += Escaped(line) + "\n";
    }
    // An .nf left open would keep the sections that follow from being filled.
    if (verbatim) {
        out += ".fi\n";
    }
    return out;
}

std::string Synopsis(const ToolSpec& tool, const Command& command) {
    // Ends in a newline but sets no fill mode: ManPage puts it between .nf and .fi so that each
    // synopsis keeps its own line.
    return "\\fB" + Escaped(tool.program) + "\\fR " + Escaped(command.syntax.synopsis) + "\n";
}

std::string OptionItems(const CommandSpec& syntax) {
    std::string out;
    for (const OptionSpec& option : syntax.options) {
        // .TP takes the next line as the item's tag, so names and value must stay on one line
        // until the newline before the help. With -o, --out and FILE the tag reads \fB\-o\fR,
        // \fB\-\-out\fR \fIFILE\fR.
        out += ".TP\n";
        if (option.shortName != nullptr) {
            out += "\\fB" + Escaped(option.shortName) + "\\fR, ";
        }
        out += "\\fB" + Escaped(option.name) + "\\fR";
        if (option.valueName != nullptr) {
            out += " \\fI" + Escaped(option.valueName) + "\\fR";
        }
        // Choices and default are joined on before escaping, so a minus sign or backslash in them
        // is escaped as well.
        std::string help = option.help;
        if (option.choices != nullptr) {
            help += " (" + ChoicesText(option.choices) + ")";
        }
        if (option.defaultValue != nullptr) {
            help += std::string(" (default: ") + option.defaultValue + ")";
        }
        out += "\n" + Escaped(help) + "\n";
    }
    // Added for each command apart from its table, so a table that listed help itself would show
    // it twice.
    out += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nthis help, on standard output\n";
    return out;
}

std::string Entries(const std::vector<PageEntry>& entries, const char* font) {
    std::string out;
    for (const PageEntry& entry : entries) {
        // `font` is the name of a roff request, "B" or "I", and the term is its argument on the
        // tag line.
        out += std::string(".TP\n.") + font + " " + Escaped(entry.term) + "\n" + Body(entry.text);
    }
    return out;
}

// The completion's word for what the option takes.
const char* KindWord(ValueKind kind) {
    switch (kind) {
        case ValueKind::kNone:
            return "flag";
        case ValueKind::kChoice:
            return "choice";
        case ValueKind::kFile:
            return "file";
        case ValueKind::kDirectory:
            return "dir";
        case ValueKind::kText:
            break;
    }
    return "text";
}

const char* OperandKind(const ToolSpec& tool, const CommandSpec& syntax) {
    if (syntax.maxOperands == 0 || syntax.operandName == nullptr) {
        return "none";
    }
    // The kind follows from the exact spelling of the operand's name in the table, so renaming an
    // operand there can change what is completed; a name not listed here gives "text".
    const std::string operand = syntax.operandName;
    if (operand == "DIR") {
        return "dir";
    }
    if (operand == "NAME" || operand == "PREFIX") {
        return "param";
    }
    if (operand == "FILE" || operand == "LOG") {
        return tool.page != nullptr && tool.page->dumpFiles ? "dump" : "file";
    }
    return "text";
}

}  // namespace

std::string ManPage(const ToolSpec& tool, const char* version) {
    std::string upper = tool.program;
    for (char& c : upper) {
        // Changes ASCII letters only, whatever the locale.
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const ToolPage* page = tool.page;
    std::string out = std::string(".\\\" Made by the build from '") + tool.program +
                      " --roff', out of the tool's tables: edit those, not this file.\n";
    out += ".TH " + upper + " 1 \"\" \"libkalvordfx " + version + "\" \"libkalvordfx tools\"\n";
    out += ".nh\n.SH NAME\n" + Escaped(tool.program) + " \\- " +
           Escaped(page != nullptr ? page->name : tool.summary) + "\n";
    out += ".SH SYNOPSIS\n.nf\n";
    if (!tool.single) {
        out += Escaped(std::string(tool.program) + " COMMAND [ARGS]") + "\n";
    }
    for (size_t i = 0; i < tool.commandCount; ++i) {
        out += Synopsis(tool, tool.commands[i]);
    }
    out += ".fi\n.SH DESCRIPTION\n";
    if (tool.single) {
        out += Body(tool.commands[0].syntax.description);
        out += ".SH OPTIONS\n" + OptionItems(tool.commands[0].syntax);
    } else {
        out += Body(tool.summary);
        if (tool.notes != nullptr) {
            out += ".PP\n" + Body(tool.notes);
        }
        out += ".SH COMMANDS\n";
        for (size_t i = 0; i < tool.commandCount; ++i) {
            const CommandSpec& syntax = tool.commands[i].syntax;
            out += ".SS \"" + Escaped(std::string(tool.program) + " " + syntax.name) + "\"\n";
            out += ".nf\n" + Synopsis(tool, tool.commands[i]) + ".fi\n.PP\n";
            out += Body(syntax.description);
            // .RS and .RE set the option list in under its command, and must stay paired or the
            // later sections would be indented too.
            out += ".PP\nOptions:\n.RS\n" + OptionItems(syntax) + ".RE\n";
        }
    }
    if (page != nullptr && !page->environment.empty()) {
        out += ".SH ENVIRONMENT\n" + Entries(page->environment, "B");
    }
    if (page != nullptr && !page->files.empty()) {
        out += ".SH FILES\n" + Entries(page->files, "I");
    }
    out += ".SH EXIT STATUS\n";
    if (tool.single) {
        const char* status = tool.commands[0].syntax.exitStatus;
        out += Body(status != nullptr ? status : kDefaultExitStatus);
    } else {
        out += Body(std::string(kDefaultExitStatus) + " A command that says more:");
        for (size_t i = 0; i < tool.commandCount; ++i) {
            const CommandSpec& syntax = tool.commands[i].syntax;
            // Commands without a text of their own are left out, as the default line above covers
            // them.
            if (syntax.exitStatus != nullptr) {
                out += ".TP\n.B " + Escaped(syntax.name) + "\n" + Body(syntax.exitStatus);
            }
        }
    }
    if (page != nullptr && !page->examples.empty()) {
        out += ".SH EXAMPLES\n";
        for (const PageEntry& example : page->examples) {
            // Here the text comes first and the term, the command to type, follows in an .nf
            // block, the reverse of Entries.
            out += ".PP\n" + Body(example.text) + ".PP\n.RS\n.nf\n" + Escaped(example.term) +
                   "\n.fi\n.RE\n";
        }
    }
    if (page != nullptr && !page->seeAlso.empty()) {
        out += ".SH SEE ALSO\n";
        for (size_t i = 0; i < page->seeAlso.size(); ++i) {
            // "kalvor-param(1)" as ".BR kalvor\-param (1),"
            const std::string ref = page->seeAlso[i];
            const size_t paren = ref.find('(');
            // .BR sets its arguments in bold and roman by turns and joins them without a space, so
            // the comma has to be part of the second one. A reference without a parenthesis is all
            // name: substr(0, npos) takes the whole of it.
            out += ".BR " + Escaped(ref.substr(0, paren)) + " " +
                   (paren == std::string::npos ? std::string() : ref.substr(paren)) +
                   (i + 1 < page->seeAlso.size() ? "," : "") + "\n";
        }
    }
    return out;
}

std::string CompletionWords(const ToolSpec& tool) {
    std::string out;
    if (!tool.single) {
        out += "commands";
        for (size_t i = 0; i < tool.commandCount; ++i) {
            out += std::string(" ") + tool.commands[i].syntax.name;
        }
        out += "\ntop --help --version\n";
    }
    for (size_t i = 0; i < tool.commandCount; ++i) {
        const CommandSpec& syntax = tool.commands[i].syntax;
        // "-" stands in the command's place for a tool that has no commands, so the fields keep
        // their positions.
        const std::string name = tool.single ? "-" : syntax.name;
        out += "operand " + name + " " + OperandKind(tool, syntax) + "\n";
        for (const OptionSpec& option : syntax.options) {
            out += "option " + name + " ";
            if (option.shortName != nullptr) {
                out += std::string(option.shortName) + ",";
            }
            out += std::string(option.name) + " " + KindWord(option.kind);
            if (option.choices != nullptr) {
                out += ' ';
                // Choices become separate words: "a|b" ends the line with "choice a b".
                for (const char* c = option.choices; *c != '\0'; ++c) {
                    out += *c == '|' ? ' ' : *c;
                }
            }
            out += "\n";
        }
        out += "option " + name + " -h,--help flag\n";
        // A tool with commands offers --version on its "top" line, which a single tool does not
        // have.
        if (tool.single) {
            out += "option - --version flag\n";
        }
    }
    return out;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

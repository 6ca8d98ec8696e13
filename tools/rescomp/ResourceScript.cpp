/*
 * Compiles a resource script, written as text, into a plat::ResourceArchive. CompileScriptFile
 * reads the script and passes its text to CompileScriptText, which pulls tokens from a Lexer and
 * handles one definition at a time: a type, a key and a body. The body is a file to read, a quoted
 * text, a block of data values or a dialog, which CompileDialog turns into template bytes. INCLUDE
 * calls CompileScriptText again for another script and merges its resources into the archive.
 * Errors in the text stop the work with a ScriptError that starts with the script's name and line.
 * The include folders and the include depth are shared by the whole process, so folders have to be
 * added before the scripts that need them are compiled.
 */
#include "tools/rescomp/ResourceScript.h"

#include "platform/base/AtomicFile.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/StyleNames.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace rescomp {

namespace {

enum class Tok { Word, String, Open, Close, End };

struct Token {
    // A default Token is the end of input, which is what Next returns once the text runs out.
    Tok kind = Tok::End;
    std::string text;  // the word, or the string's bytes after escapes
    int line = 0;
};

// Splits the script into tokens and can take back one of them. Line ends are not tokens: each
// token carries its line number, and the parser compares those to tell where a statement stops.
// The text and the name are not copied, so both must outlive the lexer.
class Lexer {
public:
    Lexer(std::string_view text, const std::string& name) : s_(text), name_(name) {}

    // Never returns, which is why callers can go on using a value right after the check that calls
    // it.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw ScriptError(name_ + ":" + std::to_string(line) + ": " + what);
    }

    Token Next() {
        // The token comes back with its old line number, though line_ may have moved on since.
        if (pushed_) {
            Token t = std::move(*pushed_);
            pushed_.reset();
            return t;
        }
        SkipSpace();
        Token t;
        t.line = line_;
        if (pos_ >= s_.size()) return t;
        char c = s_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            t.kind = c == '{' ? Tok::Open : Tok::Close;
            t.text = c;
            return t;
        }
        if (c == '"') {
            t.kind = Tok::String;
            t.text = ReadString();
            return t;
        }
        if (IsWordChar(c)) {
            // Signs and dots are word characters, so -12 is one token. Whether a word is a number
            // or a name is left to the parser.
            t.kind = Tok::Word;
            while (pos_ < s_.size() && IsWordChar(s_[pos_])) t.text += s_[pos_++];
            return t;
        }
        // Bytes outside visible ASCII are shown by value, for example "byte 195". The cast matters
        // because char may be signed, which would make such bytes negative.
        std::string shown = uint8_t(c) >= 0x21 && uint8_t(c) <= 0x7E ? std::string(1, c) : "byte " + std::to_string(uint8_t(c));
        Fail(line_, "unexpected character '" + shown + "'");
    }

    // Gives a token back: the next call returns it again.
    void PushBack(Token t) { pushed_ = std::move(t); }

private:
    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '+' || c == '.';
    }

    // A comment is skipped up to its newline but not past it, so the newline branch still counts
    // the line. A single slash is not a comment and ends up as an unexpected character, so paths
    // must be quoted.
    void SkipSpace() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '|') {
                // Commas and bars count as blanks: "1, 2" and "WS_CHILD | WS_VISIBLE" are read as
                // plain lists of words.
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Called with pos_ on the opening quote, and leaves it just after the closing one. A string
    // cannot run over a line end, so it lies wholly on the line of its token.
    std::string ReadString() {
        std::string out;
        ++pos_;  // opening quote
        for (;;) {
            if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(line_, "unterminated string");
            char c = s_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) Fail(line_, "unterminated string");
            char e = s_[pos_++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            // Exactly one zero byte, with no octal form: \012 is a zero byte followed by the
            // characters 1 and 2.
            case '0': out += '\0'; break;
            case 'x': {
                // Takes exactly two digits: \x41 gives 4 * 16 + 1 = 65, the letter A, and in \x414
                // the last 4 is an ordinary character. A digit past the end of the text counts as
                // -1, so nothing is read out of bounds.
                int hi = pos_ < s_.size() ? Hex(s_[pos_]) : -1;
                int lo = pos_ + 1 < s_.size() ? Hex(s_[pos_ + 1]) : -1;
                if (hi < 0 || lo < 0) Fail(line_, "\\x needs two hex digits");
                out += char(hi * 16 + lo);
                pos_ += 2;
                break;
            }
            default:
                Fail(line_, std::string("unknown escape \\") + e);
            }
        }
    }

    std::string_view s_;
    std::optional<Token> pushed_;
    const std::string& name_;
    size_t pos_ = 0;
    int line_ = 1;
};

// Stricter than a word of the lexer, which may also hold signs and dots: my-icon is one word but
// not an identifier.
bool IsIdentifier(std::string_view w) {
    if (w.empty() || (w[0] >= '0' && w[0] <= '9') || w[0] == '-' || w[0] == '+' || w[0] == '.') return false;
    for (char c : w)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A decimal or 0x hex number with an optional sign.
std::optional<int64_t> ParseNumber(std::string_view w) {
    bool negative = false;
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this test, stays decimal and fails below at the x.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        base = 16;
        w.remove_prefix(2);
    }
    if (w.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, base);
    // The whole word must be used up, so 12ab is refused. The limit of 2^40 leaves room for every
    // 32-bit value and keeps the negation below from overflowing; callers apply their own narrower
    // range.
    if (ec != std::errc() || end != w.data() + w.size() || v > (uint64_t(1) << 40)) return std::nullopt;
    return negative ? -int64_t(v) : int64_t(v);
}

struct Width {
    int bytes;
    int64_t min, max;
};

// Signed and unsigned widths differ only in the range they accept: -1 is refused under u8 and 255
// under i8, yet each gives the byte FF where it is allowed. The names are matched in lower case
// only.
std::optional<Width> WidthDirective(std::string_view w) {
    if (w == "u8") return Width{1, 0, 0xFF};
    if (w == "u16") return Width{2, 0, 0xFFFF};
    if (w == "u32") return Width{4, 0, 0xFFFFFFFFll};
    if (w == "i8") return Width{1, -0x80, 0x7F};
    if (w == "i16") return Width{2, -0x8000, 0x7FFF};
    if (w == "i32") return Width{4, -0x80000000ll, 0x7FFFFFFF};
    return std::nullopt;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Spaces are allowed. The unsigned casts make bytes from 0x80 up fail the upper limit instead of
// looking negative.
bool PrintableLabel(std::string_view s) {
    if (s.empty() || s.size() > 255) return false;
    for (char c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
    return true;
}

// The rest of a statement: the tokens on the line `line`.
std::vector<Token> RestOfLine(Lexer& lex, int line) {
    std::vector<Token> out;
    for (;;) {
        Token t = lex.Next();
        // The token that ends the line is given back for the caller to read. Braces end it even on
        // the same line, so a dialog can close right after its last statement, and the result
        // holds only words and strings.
        if (t.kind == Tok::End || t.line != line || t.kind == Tok::Close || t.kind == Tok::Open) {
            lex.PushBack(std::move(t));
            return out;
        }
        out.push_back(std::move(t));
    }
}

// A quoted "12" is not accepted as a number. Callers must pass limits that fit 32 bits, or the
// cast at the end would cut the value.
int32_t DialogNumber(const Lexer& lex, const Token& t, int64_t min, int64_t max) {
    auto n = t.kind == Tok::Word ? ParseNumber(t.text) : std::nullopt;
    if (!n || *n < min || *n > max)
        lex.Fail(t.line, "expected a number from " + std::to_string(min) + " to " + std::to_string(max) + ", found '" +
                             t.text + "'");
    return int32_t(*n);
}

// Style words from `from` on: names of StyleNames.h or numbers OR'ed
// together; "NOT name" takes a bit away.  WS_EX_ names go to the extended style.
void DialogStyles(const Lexer& lex, const std::vector<Token>& toks, size_t from, uint32_t& style, uint32_t& ex) {
    for (size_t i = from; i < toks.size(); ++i) {
        bool remove = false;
        if (toks[i].kind == Tok::Word && Upper(toks[i].text) == "NOT") {
            remove = true;
            // i has already moved past the end here, so i - 1 is the NOT itself.
            if (++i == toks.size()) lex.Fail(toks[i - 1].line, "NOT without a style after it");
        }
        const Token& t = toks[i];
        uint32_t value = 0;
        bool extended = false;
        if (t.kind != Tok::Word) lex.Fail(t.line, "expected a style, found \"" + t.text + "\"");
        if (auto v = plat::StyleByName(Upper(t.text))) {
            value = *v;
            extended = Upper(t.text).rfind("WS_EX_", 0) == 0;
        } else if (auto n = ParseNumber(t.text); n && *n >= 0 && *n <= 0xFFFFFFFFll) {
            value = uint32_t(*n);
        } else {
            lex.Fail(t.line, "unknown style '" + t.text + "'");
        }
        uint32_t& target = extended ? ex : style;
        // Words apply from left to right on top of what the target already holds, so NOT can clear
        // a bit set by a default or by an earlier word.
        target = remove ? (target & ~value) : (target | value);
    }
}

// DIALOG n { ... }: a dialog template written as text (the block's syntax
// is in ResourceScript.h), compiled to the template bytes of DialogTemplate.h.
std::vector<uint8_t> CompileDialog(Lexer& lex, int openLine, const std::string& what) {
    // Statements only fill in this template, and the bytes are made once the block closes. Their
    // order is therefore free, except that controls keep the order of the script.
    plat::DialogTemplate t;
    std::set<uint16_t> ids;
    for (;;) {
        Token head = lex.Next();
        // Names the line of the opening brace, since the end of the script says little about which
        // block was left open.
        if (head.kind == Tok::End) lex.Fail(openLine, what + ": '{' without a closing '}'");
        if (head.kind == Tok::Close) break;
        if (head.kind != Tok::Word) lex.Fail(head.line, what + ": expected a statement, found '" + head.text + "'");
        const std::string word = Upper(head.text);
        std::vector<Token> args = RestOfLine(lex, head.line);
        // Has to run before text or rect, because both index args without checking its size.
        auto need = [&](size_t n) {
            if (args.size() < n) lex.Fail(head.line, word + ": expected " + std::to_string(n) + " values");
        };
        auto text = [&](size_t i) -> const std::string& {
            if (args[i].kind != Tok::String) lex.Fail(head.line, word + ": expected a quoted text");
            return args[i].text;
        };
        // Position may be negative but size may not. The limits are those of the 16-bit signed
        // fields in a Windows dialog template.
        auto rect = [&](size_t i) {
            return plat::Rect::FromSize(DialogNumber(lex, args[i], -32768, 32767), DialogNumber(lex, args[i + 1], -32768, 32767),
                                        DialogNumber(lex, args[i + 2], 0, 32767), DialogNumber(lex, args[i + 3], 0, 32767));
        };
        if (word == "STYLE" || word == "EXSTYLE") {
            DialogStyles(lex, args, 0, t.style, t.exStyle);
        } else if (word == "RECT") {
            need(4);
            if (args.size() > 4) lex.Fail(head.line, "RECT: x y width height");
            t.rect = rect(0);
        } else if (word == "FONT") {
            need(2);
            t.pointSize = uint16_t(DialogNumber(lex, args[0], 1, 72));
            t.fontFace = text(1);
        } else if (word == "CAPTION") {
            need(1);
            t.title = text(0);
        } else if (word == "CONTROL") {
            // The seven fixed values are id, class, text, x, y, width and height; everything from
            // index 7 on is a style.
            need(7);
            plat::DialogItemTemplate it;
            it.id = uint16_t(DialogNumber(lex, args[0], 0, 65535));
            if (args[1].kind == Tok::Open || args[1].kind == Tok::Close) lex.Fail(head.line, "CONTROL: expected a class");
            it.className = Upper(args[1].text);
            it.text = text(2);
            it.rect = rect(3);
            // Set before the style words are applied, so that "NOT WS_VISIBLE" in the script can
            // hide a control.
            it.style = plat::WS_CHILD | plat::WS_VISIBLE;
            DialogStyles(lex, args, 7, it.style, it.exStyle);
            // Ids 0 and 65535 may repeat, as for labels that no code looks up; they never enter
            // the set.
            if (it.id != 0 && it.id != 0xFFFF && !ids.insert(it.id).second)
                lex.Fail(head.line, "CONTROL: id " + std::to_string(it.id) + " used twice");
            t.items.push_back(std::move(it));
        } else {
            lex.Fail(head.line, what + ": unknown statement '" + head.text + "'");
        }
    }
    return t.Serialize();
}

// A static inside a function is built on first use, so a folder can be added even while other
// statics are still being set up.
std::vector<std::string>& IncludeDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}
// The number of INCLUDEs being compiled at this moment. Its limit also ends a script that includes
// itself.
int g_includeDepth = 0;

} // namespace

// Folders are searched in the order they were added.
void AddIncludeDir(const std::string& dir) { IncludeDirs().push_back(dir); }

// Type, key and the start of the body must share one line. Relative file names are resolved
// against baseDir. dependencies may be null; otherwise it receives each file that was read, in
// reading order and with repeats, and keeps those entries when a later error is thrown.
plat::ResourceArchive CompileScriptText(std::string_view text, const std::string& scriptName,
                                        const std::string& baseDir, std::vector<std::string>* dependencies) {
    Lexer lex(text, scriptName);
    plat::ResourceArchive archive;
    // For a resource that came through INCLUDE this is the line of the INCLUDE in this script, not
    // its line in the other one.
    std::map<plat::ResourceKey, int> seenAt;  // line of each resource's definition

    for (;;) {
        Token type = lex.Next();
        if (type.kind == Tok::End) break;
        if (type.kind != Tok::Word || !IsIdentifier(type.text) || type.text.size() > 255)
            lex.Fail(type.line, "expected a resource type, found '" + type.text + "'");
        const std::string typeName = Upper(type.text);

        if (typeName == "INCLUDE") {
            // INCLUDE "file": the resources of another script, found beside
            // this one or in an include folder.
            Token name = lex.Next();
            if (name.kind != Tok::String || name.line != type.line)
                lex.Fail(type.line, "INCLUDE: expected a quoted file name on the same line");
            std::filesystem::path file(name.text);
            if (file.is_relative()) {
                // The first path that exists wins, starting beside the script: with folders a and
                // b, a/x is tried only if x is missing here, and b/x only if a/x is missing too.
                // If none exists, the last one tried is kept and the read below deals with it.
                std::filesystem::path found = std::filesystem::path(baseDir) / file;
                for (const std::string& dir : IncludeDirs())
                    if (!std::filesystem::exists(found)) found = std::filesystem::path(dir) / file;
                file = found;
            }
            if (g_includeDepth >= 16) lex.Fail(type.line, "INCLUDE nested too deep");
            std::vector<uint8_t> bytes;
            std::string error;
            if (plat::ReadWholeFile(file.string(), bytes, &error) != plat::ReadResult::Ok) lex.Fail(name.line, "INCLUDE: " + error);
            // Added before the nested call, so an included script is listed ahead of the files it
            // reads itself.
            if (dependencies) dependencies->push_back(file.lexically_normal().string());
            ++g_includeDepth;
            plat::ResourceArchive sub;
            try {
                // The included file's own folder becomes the base, so its relative names do not
                // depend on who includes it. bytes must stay alive during the call, which only
                // gets a view of it.
                sub = CompileScriptText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, file.string(),
                                        file.parent_path().string(), dependencies);
            } catch (...) {
                // Without this, a failed include would leave the count too high for every later
                // compilation in the process.
                --g_includeDepth;
                throw;
            }
            --g_includeDepth;
            for (const auto& [k, v] : sub.entries()) {
                // A resource may come from only one place: an include cannot replace one that is
                // already defined, and two includes cannot share one.
                if (seenAt.count(k)) lex.Fail(type.line, "INCLUDE: " + k.type + " defined twice");
                seenAt.emplace(k, type.line);
                if (k.name.empty()) archive.Add(k.type, k.id, v);
                else archive.Add(k.type, k.name, v);
            }
            continue;
        }

        Token key = lex.Next();
        if (key.kind == Tok::End || key.line != type.line)
            lex.Fail(type.line, typeName + ": expected a number or a name after the type");
        // An empty name marks a numbered resource. A named one keeps id 0, and PrintableLabel
        // refuses empty names, so the two kinds cannot be confused.
        plat::ResourceKey rk{typeName, 0, {}};
        // Messages show the key as it was written, while rk holds the number or the upper-case
        // name.
        std::string shownKey = key.text;
        // A leading digit commits the key to being a number: 0x10 is 16, and 12ab is an error, not
        // a name. In quotes, "12" is a name.
        if (key.kind == Tok::Word && !key.text.empty() && key.text[0] >= '0' && key.text[0] <= '9') {
            auto n = ParseNumber(key.text);
            if (!n || *n < 0 || *n > 0xFFFFFFFFll)
                lex.Fail(key.line, typeName + ": resource number '" + key.text + "' is not 0 to 4294967295");
            rk.id = uint32_t(*n);
        } else if ((key.kind == Tok::Word && IsIdentifier(key.text)) || key.kind == Tok::String) {
            if (!PrintableLabel(key.text))
                lex.Fail(key.line, typeName + ": a resource name is 1 to 255 printable characters");
            // Types and names are compared without regard to ASCII case, so Logo and LOGO are the
            // same resource and count as a duplicate.
            rk.name = Upper(key.text);
        } else {
            lex.Fail(key.line, typeName + ": expected a number or a name, found '" + key.text + "'");
        }
        if (auto it = seenAt.find(rk); it != seenAt.end())
            lex.Fail(key.line, typeName + " " + shownKey + " is defined twice (first on line " +
                                   std::to_string(it->second) + ")");
        seenAt.emplace(rk, type.line);

        Token body = lex.Next();
        if (body.kind == Tok::End || body.line != type.line)
            lex.Fail(type.line, typeName + " " + shownKey + ": expected a quoted " +
                                    (typeName == "STRING" ? "text" : "file name") + " or '{' on the same line");
        std::vector<uint8_t> data;
        if (body.kind == Tok::String && typeName == "STRING") {
            // The bytes go in as they stand after escapes, with no terminating zero added.
            data.assign(body.text.begin(), body.text.end());
        } else if (body.kind == Tok::String) {
            std::filesystem::path file(body.text);
            // Data files are looked for beside the script only; the include folders serve INCLUDE
            // alone.
            if (file.is_relative()) file = std::filesystem::path(baseDir) / file;
            std::string error;
            if (plat::ReadWholeFile(file.string(), data, &error) != plat::ReadResult::Ok)
                lex.Fail(body.line, typeName + " " + shownKey + ": " + error);
            if (dependencies) dependencies->push_back(file.lexically_normal().string());
        } else if (body.kind == Tok::Open && typeName == "DIALOG") {
            data = CompileDialog(lex, body.line, typeName + " " + shownKey);
        } else if (body.kind == Tok::Open) {
            // Every block starts at u8 again. A width holds for the numbers after it until the
            // next width or the end of the block.
            Width width = *WidthDirective("u8");
            for (;;) {
                Token item = lex.Next();
                if (item.kind == Tok::End)
                    lex.Fail(body.line, typeName + " " + shownKey + ": '{' without a closing '}'");
                if (item.kind == Tok::Close) break;
                if (item.kind == Tok::Open) lex.Fail(item.line, "unexpected '{' inside a data block");
                if (item.kind == Tok::String) {
                    // The width has no effect on strings, which add one byte for each character.
                    data.insert(data.end(), item.text.begin(), item.text.end());
                } else if (auto w = WidthDirective(item.text)) {
                    width = *w;
                } else if (auto n = ParseNumber(item.text)) {
                    if (*n < width.min || *n > width.max)
                        lex.Fail(item.line, "value " + item.text + " does not fit the width (" +
                                                std::to_string(width.min) + " to " + std::to_string(width.max) + ")");
                    // Lowest byte first: 0x1234 under u16 gives 34 12, and -2 under i16 gives FE
                    // FF. Going through uint64_t turns a negative value into its two's complement
                    // bits before the shift.
                    for (int i = 0; i < width.bytes; ++i) data.push_back(uint8_t(uint64_t(*n) >> (8 * i)));
                } else {
                    lex.Fail(item.line, "expected a number, a quoted text, a width or '}', found '" + item.text + "'");
                }
            }
        } else {
            lex.Fail(body.line, typeName + " " + shownKey + ": expected a quoted " +
                                    (typeName == "STRING" ? "text" : "file name") + " or '{', found '" + body.text +
                                    "'");
        }
        if (data.size() > UINT32_MAX) lex.Fail(type.line, "resource larger than 4 GiB");
        if (rk.name.empty())
            archive.Add(rk.type, rk.id, std::move(data));
        else
            archive.Add(rk.type, rk.name, std::move(data));
    }
    return archive;
}

// The path also serves as the script name in messages. A script that cannot be read gives an error
// without a line number, and the script itself is not put into dependencies.
plat::ResourceArchive CompileScriptFile(const std::string& path, std::vector<std::string>* dependencies) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (plat::ReadWholeFile(path, bytes, &error) != plat::ReadResult::Ok) throw ScriptError(error);
    std::string base = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent path, so its files are looked for in the current folder.
    if (base.empty()) base = ".";
    return CompileScriptText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, path, base, dependencies);
}

} // namespace rescomp

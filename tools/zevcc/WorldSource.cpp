/*
 * Builds one Sources model from a .zw file and everything it includes. Reader::file takes each
 * line by its first word and hands blocks to definition, group or world, which collect their body
 * with block and move the shared line index to its "end". Included files are read by recursion
 * into the same model at the point of the include, so definitions, groups and colours stand in
 * reading order. Names of children, starts and fill are kept as text with their place and are not
 * looked up here. The first error throws, so no partial model is returned.
 */
#include "tools/zevcc/WorldSource.h"

#include "formats/WorldImageView.h"

#include <set>

namespace zevcc {

namespace {

int32_t Range(const Line& l, size_t i) {
    if (l[i] == "always") return formats::kAlwaysPresent;
    const long long v = ParseInteger(l, i);
    // Checked while still 64 bits wide, since the cast below would silently wrap a larger value.
    if (v < 0 || v > INT32_MAX) l.fail("a range must lie between 0 and 2147483647");
    return int32_t(v);
}

// Combines the words from index 1 on with OR, so repeats do no harm: "flags large host 0x8" gives
// 0x1 | 0x100 | 0x8 = 0x109.
uint16_t ObjectFlags(const Line& l) {
    static const std::map<std::string, uint16_t> names{
        {"large", 0x1},    {"detectable", 0x2}, {"kept", 0x4},      {"inert", 0x20},
        {"separate", 0x40}, {"host", 0x100},    {"night", 0x400},   {"day", 0x800},
        {"notdusk", 0x1000}, {"predraw", 0x4000},
    };
    uint32_t flags = 0;
    for (size_t i = 1; i < l.size(); ++i) {
        auto it = names.find(l[i]);
        if (it != names.end()) {
            flags |= it->second;
            continue;
        }
        // A word missing from the table must be a number, so a misspelt flag is refused as "not an
        // integer".
        const long long v = ParseInteger(l, i);
        if (v < 0 || v > 0xFFFF) l.fail("initial object flags are 16 bits");
        flags |= uint32_t(v);
    }
    return uint16_t(flags);
}

// Reads the clauses from word i to the end of the line, in any order; what is left out stays 0. In
// "child A at 1 2 3 heading 90" i goes from 2 to 6 to 8, the number of words. Callers pass the
// index just after the node's name.
PlacementSource ParsePlacement(const Line& l, size_t i) {
    PlacementSource p;
    std::set<std::string> given;
    while (i < l.size()) {
        const std::string& w = l[i];
        if (!given.insert(w).second) l.fail("'" + w + "' given twice");
        if (w == "at") {
            p.x = ParseNumber(l, i + 1);
            p.y = ParseNumber(l, i + 2);
            p.z = ParseNumber(l, i + 3);
            i += 4;
        } else if (w == "heading" || w == "pitch" || w == "roll") {
            (w == "heading" ? p.heading : w == "pitch" ? p.pitch : p.roll) = ParseNumber(l, i + 1);
            i += 2;
        } else {
            l.fail("expected 'at X Y Z', 'heading H', 'pitch P' or 'roll R', not '" + w + "'");
        }
    }
    return p;
}

// Serves one run only: run moves the finished model out of s_, leaving the reader without it.
class Reader {
public:
    Sources run(const std::filesystem::path& top) {
        file(top);
        return std::move(s_);
    }

private:
    // Definitions and groups share one set of names. The index is the place the node is about to
    // take, so this must be called before the push_back that stores it. The world's and the
    // library's names are not entered here.
    void name(const Line& l, const std::string& n, bool group, size_t index) {
        if (!s_.nodes.emplace(n, std::make_pair(group, index)).second) l.fail("'" + n + "' is defined twice");
    }

    void file(const std::filesystem::path& path) {
        // Resolves "..", "." and symbolic links, so one file reached by two spellings is still
        // recognised as the same.
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path);
        if (!open_.insert(canonical.string()).second) throw CompileError(path.string() + ": included within itself");
        const std::vector<Line> lines = ReadLines(path);
        const std::filesystem::path dir = path.parent_path();
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const std::string& op = l[0];
            if (op == "include") {
                l.arity(2, 2, "include PATH");
                // Paths start from the directory of the file holding the statement, not from the
                // top file; an absolute path replaces dir altogether.
                file(dir / l[1]);
            } else if (op == "vocabulary") {
                l.arity(2, 2, "vocabulary PATH");
                for (const Line& v : ReadLines(dir / l[1]))
                    for (const std::string& w : v.words) s_.vocabulary.push_back(w);
            } else if (op == "colours") {
                l.arity(2, 2, "colours PATH");
                for (const Line& c : ReadLines(dir / l[1])) colour(c);
            } else if (op == "colour" || op == "light" || op == "named") {
                colour(l);
            } else if (op == "root") {
                l.arity(2, 2, "root NAME");
                s_.rootName = l[1];
            } else if (op == "define") {
                // The block readers take i by reference and leave it on the "end" line; the loop's
                // ++i then steps to the next statement.
                definition(lines, i, dir);
            } else if (op == "group") {
                GroupSource g = group(lines, i, false);
                name(l, g.name, true, s_.groups.size());
                s_.groups.push_back(std::move(g));
            } else if (op == "world") {
                world(lines, i);
            } else if (op == "library") {
                if (s_.library) l.fail("the library is given twice");
                s_.library = group(lines, i, true);
            } else {
                l.fail("unknown statement '" + op + "'");
            }
        }
        // open_ holds just the chain of files being read, so the same file may be included again
        // once it is finished. Its definitions would then fail as defined twice.
        open_.erase(canonical.string());
    }

    // Takes one colour statement, either from a .zw file directly or from a line of a colours
    // file. Only the latter can reach the refusal of an unknown word, as file() passes on just the
    // three known ones.
    void colour(const Line& l) {
        const std::string& op = l[0];
        ColourSource c;
        c.at = l.at;
        if (op == "named") {
            l.arity(6, 6, "named NAME R G B FLAG");
        } else if (op == "colour" || op == "light") {
            l.arity(5, 5, (op + " NAME R G B").c_str());
        } else {
            l.fail("expected a colour, light or named statement, not '" + op + "'");
        }
        c.name = l[1];
        uint8_t* rgb[3] = {&c.red, &c.green, &c.blue};
        for (int k = 0; k < 3; ++k) {
            // Words 2, 3 and 4 are red, green and blue in all three forms.
            const long long v = ParseInteger(l, size_t(2 + k));
            if (v < 0 || v > 255) l.fail("colour components are 0..255");
            *rgb[k] = uint8_t(v);
        }
        if (op == "named") {
            const long long f = ParseInteger(l, 5);
            if (f < 0 || f > 255) l.fail("a colour flag is 0..255");
            c.flag = uint8_t(f);
            c.named = true;
        } else {
            c.flag = op == "light" ? 1 : 0;
        }
        // Two named entries may share a name, and both are kept; a clash that involves a colour or
        // light statement is refused. So "named sky1" may come twice, but "colour sky1" may not
        // join it.
        for (const ColourSource& o : s_.colours)
            if (o.name == c.name && !(o.named && c.named)) l.fail("colour '" + c.name + "' is given twice");
        s_.colours.push_back(c);
    }

    // Collects the statements up to "end".
    std::vector<const Line*> block(const std::vector<Line>& lines, size_t& i) {
        const Line& opener = lines[i];
        std::vector<const Line*> body;
        // The first "end" closes the block, so blocks cannot nest. The body points into lines,
        // which must therefore outlive it, and i is left on the "end".
        for (++i; i < lines.size(); ++i) {
            if (lines[i][0] == "end") return body;
            body.push_back(&lines[i]);
        }
        opener.fail("'" + opener[0] + "' has no matching 'end'");
    }

    // Handles the statements that definitions, groups, the library and the world have in common.
    // False means that nothing was stored and the caller should try its own statements.
    bool common(const Line& l, std::vector<PropertySource>& props) {
        if (l[0] == "prop") {
            l.arity(2, 0, "prop KEYWORD VALUE...");
            props.push_back({l[1], {l.words.begin() + 2, l.words.end()}, l.at});
            return true;
        }
        if (l[0] == "entries") {
            l.arity(2, 0, "entries NAME...");
            // "entries chit zev" makes two properties with empty value lists, in that order.
            for (size_t k = 1; k < l.size(); ++k) props.push_back({l[k], {}, l.at});
            return true;
        }
        return false;
    }

    void definition(const std::vector<Line>& lines, size_t& i, const std::filesystem::path& dir) {
        const Line& head = lines[i];
        head.arity(2, 2, "define NAME");
        DefinitionSource d;
        d.name = head[1];
        d.at = head.at;
        for (const Line* lp : block(lines, i)) {
            const Line& l = *lp;
            const std::string& op = l[0];
            if (common(l, d.properties)) continue;
            if (op == "size") {
                l.arity(2, 2, "size N | auto");
                // An empty optional stands for auto, so the word itself stores nothing.
                if (l[1] != "auto") {
                    const long long v = ParseInteger(l, 1);
                    if (v < 0 || v > INT32_MAX) l.fail("a size must lie between 0 and 2147483647");
                    d.size = int32_t(v);
                }
            } else if (op == "near") {
                l.arity(2, 2, "near N");
                d.nearRange = Range(l, 1);
            } else if (op == "far") {
                l.arity(2, 2, "far N | always");
                d.farRange = Range(l, 1);
            } else if (op == "flags") {
                l.arity(2, 0, "flags WORD...");
                // A second flags line replaces the first rather than adding to it.
                d.flags = ObjectFlags(l);
            } else if (op == "lod") {
                l.arity(3, 9, "lod L FILE [colour NAME] [near N] [far N]");
                LodSource lod;
                lod.at = l.at;
                const long long level = ParseInteger(l, 1);
                if (level < 0 || level > 2) l.fail("detail levels are 0, 1 and 2");
                lod.level = int(level);
                lod.file = dir / l[2];
                // Options are keyword and value pairs from word 3 on; the limit of 9 words leaves
                // room for three pairs.
                for (size_t k = 3; k < l.size(); k += 2) {
                    if (k + 1 >= l.size()) l.fail("'" + l[k] + "' needs a value");
                    if (l[k] == "colour") lod.colour = l[k + 1];
                    else if (l[k] == "near") lod.nearDistance = Range(l, k + 1);
                    else if (l[k] == "far") lod.farDistance = Range(l, k + 1);
                    else l.fail("expected colour, near or far, not '" + l[k] + "'");
                }
                // Levels may come in any order and may leave gaps, but none twice, so a definition
                // has at most three.
                for (const LodSource& o : d.lods)
                    if (o.level == lod.level) l.fail("detail level " + std::to_string(lod.level) + " is given twice");
                d.lods.push_back(std::move(lod));
            } else {
                l.fail("unknown definition statement '" + op + "'");
            }
        }
        name(head, d.name, false, s_.definitions.size());
        s_.definitions.push_back(std::move(d));
    }

    // Handles what group, library and world blocks share; false leaves the statement to the
    // caller.
    bool groupStatement(const Line& l, GroupSource& g) {
        const std::string& op = l[0];
        if (common(l, g.properties)) return true;
        if (op == "near") {
            l.arity(2, 2, "near N");
            g.nearRange = Range(l, 1);
        } else if (op == "inner") {
            l.arity(2, 2, "inner N");
            g.innerRange = Range(l, 1);
        } else if (op == "far") {
            l.arity(2, 2, "far N | always | auto");
            // The reset is needed because an earlier far line in the block may have set a number.
            if (l[1] == "auto") g.farRange.reset();
            else g.farRange = Range(l, 1);
        } else {
            return false;
        }
        return true;
    }

    // Reads both group and library blocks; the library flag only changes the usage text and admits
    // "all". Storing the result and entering its name are left to the caller.
    GroupSource group(const std::vector<Line>& lines, size_t& i, bool library) {
        const Line& head = lines[i];
        head.arity(2, 2, library ? "library NAME" : "group NAME");
        GroupSource g;
        g.name = head[1];
        g.at = head.at;
        for (const Line* lp : block(lines, i)) {
            const Line& l = *lp;
            if (groupStatement(l, g)) continue;
            if (l[0] == "child") {
                l.arity(2, 0, "child NAME [at X Y Z] [heading H] [pitch P] [roll R]");
                g.children.push_back({l[1], ParsePlacement(l, 2), l.at});
            } else if (library && l[0] == "all") {
                l.arity(1, 1, "all");
                g.all = true;
            } else {
                l.fail("unknown group statement '" + l[0] + "'");
            }
        }
        return g;
    }

    void world(const std::vector<Line>& lines, size_t& i) {
        const Line& head = lines[i];
        head.arity(2, 2, "world NAME");
        if (s_.world) head.fail("the world is given twice");
        WorldSourceBlock w;
        w.group.name = head[1];
        w.group.at = head.at;
        for (const Line* lp : block(lines, i)) {
            const Line& l = *lp;
            if (groupStatement(l, w.group)) continue;
            if (l[0] == "start") {
                l.arity(3, 0, "start N NAME [at X Y Z] [heading H] [pitch P] [roll R]");
                const long long n = ParseInteger(l, 1);
                if (n < 0 || n > 32767) l.fail("mission numbers are 0..32767");
                if (w.starts.count(int(n))) l.fail("start " + l[1] + " is given twice");
                // The placement begins at word 3, one later than for a child, because the number
                // comes before the name. The map keeps starts by ascending number, whatever their
                // order in the source.
                w.starts[int(n)] = {l[2], ParsePlacement(l, 3), l.at};
            } else if (l[0] == "fill") {
                l.arity(2, 2, "fill NAME");
                w.fill = ChildSource{l[1], {}, l.at};
            } else {
                l.fail("unknown world statement '" + l[0] + "'");
            }
        }
        // A fill alone is not enough: at least one start must be given.
        if (w.starts.empty()) head.fail("the world has no starts");
        s_.world = std::move(w);
    }

    Sources s_;
    // Canonical paths of the files now being read, outermost to innermost, to catch include loops.
    std::set<std::string> open_;
};

} // namespace

Sources ReadSources(const std::filesystem::path& top) { return Reader().run(top); }

} // namespace zevcc

// The tools' folders form a tree of dependencies: an include names its
// folder below tools/ ("dump/checks/CrcCheck.h"), and no folder reaches,
// directly or through others, a folder that includes it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ProcessSupport.h"

namespace Vendor::Kalvor::Testing {
namespace {

namespace fs = std::filesystem;

// Turns the quoted includes of a source tree into a graph of folders and searches it for groups
// that reach each other. ReadIncludeGraph fills the edges and the bare includes from disk, and
// FolderCycles reads only the edges. The fixture tests both on small trees written to a scratch
// folder, and the last test then runs them on the real tools folder, where each finding is a
// failure.
struct IncludeGraph {
    // folder -> folder -> "file includes header" lines that make the edge
    std::map<std::string, std::map<std::string, std::vector<std::string>>> edges;
    // includes of a header of the tree written without its folder
    std::vector<std::string> bare;
};

// A file directly in the root has an empty parent path; "." gives that folder a name in the graph
// and in messages.
std::string FolderOf(const fs::path& relative) {
    std::string folder = relative.parent_path().generic_string();
    return folder.empty() ? "." : folder;
}

IncludeGraph ReadIncludeGraph(const fs::path& root) {
    // Blanks may stand before and after the '#'. Names in angle brackets do not match, so they
    // never reach the lookup on disk.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    IncludeGraph graph;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        // Taken relative to the root so that it compares with the folder of an included name,
        // which is also written from the root.
        const fs::path file = fs::relative(entry.path(), root);
        const std::string from = FolderOf(file);
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const fs::path named = match[1].str();
            const std::string what = file.generic_string() + " includes " + named.generic_string();
            // The root is tried first: "a/A.h" written in a/A.cpp is an include by path, while
            // "A.h" there is found only beside the file and counts as bare.
            if (fs::is_regular_file(root / named)) {
                const std::string to = FolderOf(named);
                // An include within one folder makes no edge, so no folder has an edge to itself.
                if (to != from) {
                    graph.edges[from][to].push_back(what);
                }
            } else if (fs::is_regular_file(entry.path().parent_path() / named)) {
                graph.bare.push_back(what);
            }
            // Anything else is another library's header, found on its own path.
        }
    }
    return graph;
}

// Every group of folders that reach each other (Tarjan's strongly connected
// components), each with the includes that join it, one to a line.
std::vector<std::string> FolderCycles(const IncludeGraph& graph) {
    // index is the order of first visit; low is the smallest index on the stack that the search
    // has found reachable from the folder.
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::string> cycles;
    int next = 0;
    // A std::function because the lambda calls itself by name while it walks down the edges.
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        index[folder] = low[folder] = next++;
        stack.push_back(folder);
        onStack.insert(folder);
        const auto out = graph.edges.find(folder);
        if (out != graph.edges.end()) {
            for (const auto& [to, unused] : out->second) {
                if (index.count(to) == 0) {
                    visit(to);
                    low[folder] = std::min(low[folder], low[to]);
                } else if (onStack.count(to) != 0) {
                    low[folder] = std::min(low[folder], index[to]);
                }
            }
        }
        // The folder reaches one visited earlier, so it stays on the stack for that group's first
        // folder to pop.
        if (low[folder] != index[folder]) {
            return;
        }
        std::set<std::string> component;
        std::string member;
        // Everything above the group's first folder belongs to it. With a to b to c to a, the
        // indexes are 0, 1 and 2, each low becomes 0, and a pops c, b and a.
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.insert(member);
        } while (member != folder);
        // A group of one folder is no cycle.
        if (component.size() < 2) {
            return;
        }
        std::string text = "folders that include each other:";
        for (const std::string& from : component) {
            // at() finds its key: in a group of two or more, each folder has an edge to another.
            for (const auto& [to, lines] : graph.edges.at(from)) {
                if (component.count(to) != 0) {
                    for (const std::string& line : lines) {
                        text += "\n  " + line;
                    }
                }
            }
        }
        cycles.push_back(text);
    };
    // Folders that are included but include no other have no key here; they cannot be part of a
    // cycle.
    for (const auto& [folder, unused] : graph.edges) {
        if (index.count(folder) == 0) {
            visit(folder);
        }
    }
    return cycles;
}

class IncludeGraphTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = FreshScratchPath("include-graph"); }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the tree is read.
        std::ofstream(root_ / relative) << text;
    }

    fs::path root_;
};

TEST_F(IncludeGraphTest, FindsFoldersThatIncludeEachOther) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // Counts groups of folders, not include lines.
        size_t cycles;
    };
    const Case cases[] = {
        {"a tree",
         {{"a/A.h", "#include \"b/B.h\"\n"},
          {"b/B.h", "#include \"c/C.h\"\n"},
          {"c/C.h", "#include <vector>\n#include \"Other.h\"\n"}},
         0},
        {"both ways",
         {{"a/A.cpp", "#include \"b/B.h\"\n"},
          {"b/B.h", ""},
          {"b/B.cpp", "  #  include \"a/A.h\"\n"},
          {"a/A.h", ""}},
         1},
        {"through a third",
         {{"a/A.h", "#include \"b/B.h\"\n"},
          {"b/B.h", "#include \"c/C.h\"\n"},
          {"c/C.h", "#include \"a/A.h\"\n"}},
         1},
        {"two apart",
         {{"a/A.h", "#include \"b/B.h\"\n"},
          {"b/B.h", "#include \"a/A.h\"\n"},
          {"c/C.h", "#include \"d/D.h\"\n"},
          {"d/D.h", "#include \"c/C.h\"\n"}},
         2},
        {"a folder and its child",
         {{"d/D.h", "#include \"d/e/E.h\"\n"}, {"d/e/E.h", "#include \"d/D.h\"\n"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from the case before would add their edges: a and b of "two apart" would make
        // a second group in the last case.
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [path, text] : c.files) {
            Write(path, text);
        }
        const std::vector<std::string> cycles = FolderCycles(ReadIncludeGraph(root_));
        EXPECT_EQ(cycles.size(), c.cycles) << ::testing::PrintToString(cycles);
    }
}

TEST_F(IncludeGraphTest, FindsAnIncludeWithoutItsFolder) {
    Write("a/A.h", "");
    // One include found only beside the file, one found from the root, and one found nowhere,
    // which is ignored.
    Write("a/A.cpp", "#include \"A.h\"\n#include \"a/A.h\"\n#include \"Elsewhere.h\"\n");
    const IncludeGraph graph = ReadIncludeGraph(root_);
    EXPECT_EQ(graph.bare, std::vector<std::string>{"a/A.cpp includes A.h"});
}

TEST(ToolsIncludes, NoFolderCycleAndEveryIncludeByPath) {
    const IncludeGraph graph = ReadIncludeGraph(fs::path(KALVOR_SOURCE_DIR) / "tools");
    // With no edges, the cycle check below would pass without having compared anything.
    ASSERT_FALSE(graph.edges.empty());
    for (const std::string& cycle : FolderCycles(graph)) {
        // Does not stop the test, so one run lists all cycles and bare includes.
        ADD_FAILURE() << cycle;
    }
    for (const std::string& bare : graph.bare) {
        ADD_FAILURE() << bare << ": name the header by its folder below tools/";
    }
}

}  // namespace
}  // namespace Vendor::Kalvor::Testing

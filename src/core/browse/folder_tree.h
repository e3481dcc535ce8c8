#pragma once
// The folder tree as built from the rows of `dir`, independent of any widget. A window
// replays `nodes` in order, appending each node as the last child of its parent (or as the
// last top-level node), and gets exactly the tree described here.

#include <string>
#include <vector>

namespace zel {

// One row of "select d_id,p_id,name from dir order by name".
struct FolderRow {
    long long d_id = 0;
    long long p_id = 0;
    std::string name;  // Shift_JIS
};

struct FolderNode {
    long long id = 0;
    std::string name;
    int parent = -1;            // index into FolderTree::nodes; -1 for a top-level node
    std::vector<int> children;  // indexes, in append order
};

struct FolderTree {
    std::vector<FolderNode> nodes;  // in append order: every parent precedes its children
    std::vector<int> roots;         // top-level nodes, in append order

    // The first node carrying `id`, searching every node in tree order (each top-level node,
    // then its sub-tree, depth first); -1 when there is none.
    int Find(long long id) const;
};

// Builds the tree from rows in result order. A pass appends every row whose d_id is not in
// the tree yet and whose p_id is 0 (top level) or already in the tree (as the parent's last
// child); the rest stay pending. Passes repeat while rows are pending, 9 passes at most, so
// a child whose name sorts before its parent's still finds it on the next pass. Rows still
// pending after that (missing parent, parents forming a loop) are left out.
FolderTree BuildFolderTree(const std::vector<FolderRow>& rows);

// Maximum number of passes of BuildFolderTree.
inline constexpr int kFolderTreePasses = 9;

}  // namespace zel

#include "core/browse/folder_tree.h"

#include <unordered_map>

namespace zel {

namespace {

int FindIn(const FolderTree& tree, const std::vector<int>& level, long long id) {
    for (int index : level) {
        if (tree.nodes[index].id == id) return index;
        int found = FindIn(tree, tree.nodes[index].children, id);
        if (found >= 0) return found;
    }
    return -1;
}

}  // namespace

int FolderTree::Find(long long id) const { return FindIn(*this, roots, id); }

FolderTree BuildFolderTree(const std::vector<FolderRow>& rows) {
    FolderTree tree;
    // The build only appends ids that are not in the tree yet, so the ids are unique and a
    // lookup table gives the same node as the tree-order search.
    std::unordered_map<long long, int> index;
    for (int pass = 0; pass < kFolderTreePasses; ++pass) {
        bool pending = false;
        for (const FolderRow& row : rows) {
            if (index.contains(row.d_id)) continue;
            int parent = -1;
            if (row.p_id != 0) {
                auto it = index.find(row.p_id);
                if (it == index.end()) {
                    pending = true;
                    continue;
                }
                parent = it->second;
            }
            int at = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back(FolderNode{row.d_id, row.name, parent, {}});
            (parent < 0 ? tree.roots : tree.nodes[parent].children).push_back(at);
            index.emplace(row.d_id, at);
        }
        if (!pending) break;
    }
    return tree;
}

}  // namespace zel

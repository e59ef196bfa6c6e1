/*
 * Counts how many elements a drawing comes to once each use is replaced by a copy of what it
 * refers to. Each element's total is worked out once, after those of its children and its target,
 * and then shared by whatever refers to it.
 */
#include "orvell_platform/svg_uses.h"

#include <algorithm>
#include <unordered_map>

namespace orvell_platform::svg_uses {

// Element 0 is the root, and only what is reached from it counts. Gives nothing when a use leads
// back into itself, and limit + 1 for a total above limit.
std::optional<std::uint64_t> expanded(const std::vector<Element>& elements, std::uint64_t limit) {
    if (elements.empty()) return 0;
    const std::size_t n = elements.size();
    std::vector<std::vector<std::size_t>> children(n);
    std::unordered_map<std::string, std::size_t> by_id;
    for (std::size_t i = 0; i < n; ++i) {
        // A parent index out of range means no parent.
        if (elements[i].parent < n) children[elements[i].parent].push_back(i);
        // emplace keeps the first element when an id is repeated.
        if (!elements[i].id.empty()) by_id.emplace(elements[i].id, i);
    }
    const auto referred = [&](std::size_t i) -> std::optional<std::size_t> {
        if (elements[i].use.empty()) return std::nullopt;
        const auto it = by_id.find(elements[i].use);
        if (it == by_id.end()) return std::nullopt;
        return it->second;
    };
    enum class Mark : std::uint8_t { New, Open, Done };
    std::vector<Mark> mark(n, Mark::New);
    std::vector<std::uint64_t> count(n, 0);
    // Depth first without recursion (a chain of <use> may be as long as the
    // document): each frame walks its children, then what it refers to.
    struct Frame {
        std::size_t at, step;
    };
    std::vector<Frame> stack{{0, 0}};
    mark[0] = Mark::Open;
    while (!stack.empty()) {
        const std::size_t at = stack.back().at;
        const std::size_t step = stack.back().step++;
        const auto& kids = children[at];
        // With two children, steps 0 and 1 visit them, step 2 visits the reference, and step 3
        // falls through to the sum.
        if (step <= kids.size()) {
            const std::optional<std::size_t> next = step < kids.size() ? std::optional(kids[step]) : referred(at);
            if (!next || mark[*next] == Mark::Done) continue;
            if (mark[*next] == Mark::Open) return std::nullopt;  // inside its own copy
            mark[*next] = Mark::Open;
            stack.push_back({*next, 0});
            continue;
        }
        std::uint64_t total = 1;
        for (std::size_t c : kids) total += count[c];
        if (auto r = referred(at)) total += count[*r];
        // Capped because nested uses can multiply: ten levels that each use the one below twice
        // already pass a thousand.
        count[at] = std::min(total, limit + 1);
        mark[at] = Mark::Done;
        stack.pop_back();
    }
    return count[0];
}

}  // namespace orvell_platform::svg_uses

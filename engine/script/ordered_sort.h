// Sorts that stay in bounds and end whatever the comparison answers: script-supplied
// comparisons may be inconsistent, throw, or change the array being sorted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace engine::script {

// less(a, b) -> bool; returns false as soon as keepGoing() says so (the sort is then left
// unfinished and items holds some permutation of its input).
template <class T, class Less, class KeepGoing>
bool mergeSort(std::vector<T>& items, Less less, KeepGoing keepGoing) {
    const size_t n = items.size();
    std::vector<T> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            size_t mid = std::min(left + width, n);
            size_t right = std::min(left + 2 * width, n);
            size_t i = left, j = mid, k = left;
            while (i < mid && j < right) {
                // Take from the right only when it is strictly smaller: equal items keep order.
                if (less(items[j], items[i]))
                    buffer[k++] = std::move(items[j++]);
                else
                    buffer[k++] = std::move(items[i++]);
                if (!keepGoing()) {
                    while (i < mid)
                        buffer[k++] = std::move(items[i++]);
                    while (j < right)
                        buffer[k++] = std::move(items[j++]);
                    for (size_t m = left; m < right; ++m)
                        items[m] = std::move(buffer[m]);
                    return false;
                }
            }
            while (i < mid)
                buffer[k++] = std::move(items[i++]);
            while (j < right)
                buffer[k++] = std::move(items[j++]);
            for (size_t m = left; m < right; ++m)
                items[m] = std::move(buffer[m]);
        }
    }
    return true;
}

template <class T, class Less> void mergeSort(std::vector<T>& items, Less less) {
    mergeSort(items, less, [] { return true; });
}

// The player's own sort, for arrays small enough that its order of comparisons can matter to a
// script watching them: a quicksort taking the first element as the pivot, scanning from the
// left while the pivot compares greater and from the right while it does not, left part first.
// compare(pivot, item) -> int. Stops (returning false) after maxCompares comparisons, so that an
// inconsistent comparison cannot keep it swapping forever.
template <class T, class Compare>
bool pivotSort(std::vector<T>& items, Compare compare, size_t maxCompares) {
    if (items.size() < 2)
        return true;
    size_t compares = 0;
    auto cmp = [&](const T& pivot, const T& item) {
        ++compares;
        return compare(pivot, item);
    };
    // Ranges still to sort, innermost last, so the left part is taken before the right one.
    std::vector<std::pair<size_t, size_t>> pending;
    pending.emplace_back(0, items.size() - 1);
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        if (hi <= lo)
            continue;
        const T pivot = items[lo];
        size_t i = lo + 1, j = hi;
        for (;;) {
            while (i < j && cmp(pivot, items[i]) > 0)
                ++i;
            while (j > lo && cmp(pivot, items[j]) <= 0)
                --j;
            if (compares > maxCompares)
                return false;
            if (i >= j)
                break;
            std::swap(items[i], items[j]);
        }
        std::swap(items[lo], items[j]);
        pending.emplace_back(j + 1, hi);
        if (j > lo)
            pending.emplace_back(lo, j - 1);
    }
    return true;
}

} // namespace engine::script

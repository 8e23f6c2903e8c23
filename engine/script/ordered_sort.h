// A stable merge sort that stays in bounds whatever the comparison answers: script-supplied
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

} // namespace engine::script

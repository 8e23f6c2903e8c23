// Blocks of one size kept for reuse: what a removed clip frees (its timeline instance, its
// display list entry) serves the next clip a script makes, instead of going back to the heap
// and being carved out of it again. Each thread keeps its own blocks; a block freed on another
// thread than the one that made it simply joins that thread's blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace engine {

template <size_t Size, size_t Align> class RecycledBlocks {
  public:
    // Blocks kept at most; more than this go back to the heap.
    static constexpr size_t kKept = 4096;

    static void* take() {
        Shelf& s = shelf();
        if (Link* l = s.top) {
            s.top = l->next;
            --s.count;
            return l;
        }
        return fresh();
    }

    static void give(void* p) noexcept {
        if (!p)
            return;
        Shelf& s = shelf();
        if (s.closed || s.count >= kKept) {
            release(p);
            return;
        }
        s.top = new (p) Link{s.top};
        ++s.count;
    }

  private:
    struct Link {
        Link* next;
    };
    static constexpr size_t kAlign = Align < alignof(Link) ? alignof(Link) : Align;
    static constexpr size_t kBlock = Size < sizeof(Link) ? sizeof(Link) : Size;

    static constexpr bool kOverAligned = kAlign > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static void* fresh() {
        if constexpr (kOverAligned)
            return ::operator new(kBlock, std::align_val_t(kAlign));
        else
            return ::operator new(kBlock);
    }
    static void release(void* p) noexcept {
        if constexpr (kOverAligned)
            ::operator delete(p, std::align_val_t(kAlign));
        else
            ::operator delete(p);
    }

    // Plain data, so that it stays usable after the thread's closing below has run: blocks
    // given back later (by objects that outlive it) go to the heap.
    struct Shelf {
        Link* top;
        size_t count;
        bool closed;
    };
    // Empties the shelf when its thread ends.
    struct Closing {
        Shelf* shelf;
        ~Closing() {
            shelf->closed = true;
            while (Link* l = shelf->top) {
                shelf->top = l->next;
                release(l);
            }
            shelf->count = 0;
        }
    };
    static Shelf& shelf() {
        thread_local Shelf s{nullptr, 0, false};
        thread_local Closing closing{&s};
        (void)closing;
        return s;
    }
};

// A standard allocator whose single objects come from RecycledBlocks (the nodes of a map);
// arrays go to the heap as usual.
template <class T> struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() noexcept = default;
    template <class U> RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n == 1)
            return static_cast<T*>(RecycledBlocks<sizeof(T), alignof(T)>::take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1)
            RecycledBlocks<sizeof(T), alignof(T)>::give(p);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const RecyclingAllocator<U>&) const noexcept { return true; }
};

} // namespace engine

// VRingQueue: a first-in, first-out queue of large elements (whole ride
// frames on the ride thread's path: the frame checks, the measurement
// collector, the coordinate binder) that keeps its storage.
//
// A frame is some kilobytes, and every frame passes each of these queues. A
// deque takes and gives back a block of storage every few elements; while
// the km stage's unpacking grows and shrinks the ride thread's heap, those
// blocks kept landing on pages fresh from the system, each one faulted in
// again. This queue is a ring over one piece of storage that it keeps: an
// element goes into a slot an element left. The storage doubles when the
// ring is full, and a ring that held more than RETAINED_FRAMES elements
// gives its storage back once it is empty, so that a rare long hold (a start
// binding waiting for its button) is not kept for good.
//
// Growing moves the elements: a reference into the queue lasts only until
// the next push (a push may name an element of the queue itself).
#pragma once

#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

template <class T> class VRingQueue
{
public:
    // Storage of up to this many frames stays when the queue empties.
    static constexpr size_t RETAINED_FRAMES = 1024;

    template <class Q, class V> class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        Iterator() = default;
        Iterator(Q* queue, size_t index) : queue(queue), index(index) {}

        reference operator*() const { return (*queue)[index]; }
        pointer operator->() const { return &(*queue)[index]; }
        reference operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index;
            return before;
        }
        Iterator& operator--()
        {
            --index;
            return *this;
        }
        Iterator& operator+=(difference_type n)
        {
            index = static_cast<size_t>(static_cast<difference_type>(index) + n);
            return *this;
        }
        Iterator operator+(difference_type n) const { return Iterator(*this) += n; }
        Iterator operator-(difference_type n) const { return Iterator(*this) += -n; }
        difference_type operator-(const Iterator& other) const
        {
            return static_cast<difference_type>(index) - static_cast<difference_type>(other.index);
        }
        bool operator==(const Iterator& other) const { return index == other.index; }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        friend class VRingQueue;
        Q* queue = nullptr;
        size_t index = 0;
    };
    using iterator = Iterator<VRingQueue, T>;
    using const_iterator = Iterator<const VRingQueue, const T>;

    VRingQueue() = default;
    VRingQueue(const VRingQueue&) = delete;
    VRingQueue& operator=(const VRingQueue&) = delete;
    ~VRingQueue()
    {
        DestroyAll();
        ::operator delete(slots, std::align_val_t(alignof(T)));
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The storage's room, in frames.
    size_t capacity() const { return room; }

    T& operator[](size_t i) { return slots[Slot(i)]; }
    const T& operator[](size_t i) const { return slots[Slot(i)]; }
    T& front() { return slots[head]; }
    const T& front() const { return slots[head]; }
    T& back() { return (*this)[count - 1]; }
    const T& back() const { return (*this)[count - 1]; }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, count); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count); }

    template <class... Args> T& emplace_back(Args&&... args)
    {
        if (count == room)
            return GrowWith(std::forward<Args>(args)...);
        T* const slot = slots + Slot(count);
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++count;
        return *slot;
    }
    void push_back(const T& frame) { emplace_back(frame); }
    void push_back(T&& frame) { emplace_back(std::move(frame)); }

    void pop_front()
    {
        slots[head].~T();
        head = Slot(1);
        --count;
        if (count == 0)
            Emptied();
    }
    void pop_back()
    {
        back().~T();
        --count;
        if (count == 0)
            Emptied();
    }

    // The frames after pos move up one place.
    iterator erase(iterator pos)
    {
        for (size_t i = pos.index; i + 1 < count; ++i)
            (*this)[i] = std::move((*this)[i + 1]);
        pop_back();
        return pos;
    }

    void clear()
    {
        DestroyAll();
        Emptied();
    }

    void swap(VRingQueue& other) noexcept
    {
        std::swap(slots, other.slots);
        std::swap(room, other.room);
        std::swap(head, other.head);
        std::swap(count, other.count);
    }

private:
    // The slot of the i-th frame; room is a power of two.
    size_t Slot(size_t i) const { return (head + i) & (room - 1); }

    void DestroyAll()
    {
        for (; count > 0; --count)
        {
            slots[head].~T();
            head = Slot(1);
        }
        head = 0;
    }

    void Emptied()
    {
        head = 0;
        if (room > RETAINED_FRAMES)
        {
            ::operator delete(slots, std::align_val_t(alignof(T)));
            slots = nullptr;
            room = 0;
        }
    }

    // The new frame is made in the larger storage before the others move
    // there: args may name one of them.
    template <class... Args> T& GrowWith(Args&&... args)
    {
        const size_t grown = room == 0 ? 16 : room * 2;
        T* const bigger =
            static_cast<T*>(::operator new(grown * sizeof(T), std::align_val_t(alignof(T))));
        size_t moved = 0;
        try
        {
            ::new (static_cast<void*>(bigger + count)) T(std::forward<Args>(args)...);
            try
            {
                for (; moved < count; ++moved)
                    ::new (static_cast<void*>(bigger + moved))
                        T(std::move_if_noexcept((*this)[moved]));
            }
            catch (...)
            {
                bigger[count].~T();
                throw;
            }
        }
        catch (...)
        {
            while (moved > 0)
                bigger[--moved].~T();
            ::operator delete(bigger, std::align_val_t(alignof(T)));
            throw;
        }
        const size_t frames = count;
        DestroyAll();
        ::operator delete(slots, std::align_val_t(alignof(T)));
        slots = bigger;
        room = grown;
        head = 0;
        count = frames + 1;
        return bigger[frames];
    }

    T* slots = nullptr;
    size_t room = 0;
    size_t head = 0;
    size_t count = 0;
};

// Processing-chain framework: every streaming computation is a processor that
// takes items one at a time and hands its results on.
//
// The contract
// ------------
// Put(item)  gives the processor one input item. The reference is valid only
//            during the call; a processor that keeps the item stores a copy
//            (items are mostly shared pointers, so a copy is a new reference).
//            Put may queue any number of output items, including none, and
//            may hold queued items back.
// Ready()    true when the processor releases output now. For a processor
//            without hold-back this is "at least one item is queued"; a
//            processor may keep Ready false while items are queued.
// Empty()    true when no output item is queued at all, held back or not.
// Front()    lends a reference to the oldest queued output item. It is only
//            valid while Empty is false and ends with the next Pop (or Put,
//            Flush, Finish) on the same processor: copy what you keep.
// Pop()      removes the oldest queued output item.
// Flush()    end of data: turn everything still held back (an open run, a
//            partial window, a pending group) into queued output.
// Finish()   a final pass, called by the owner after it has flushed and
//            drained; it may queue further output (for example the worst of
//            what remains), which the owner drains once more.
//
// End of data, as the owner does it: Flush, drain completely (while !Empty:
// consume Front, Pop — Empty decides, not Ready), Finish on the processors that
// make a final pass, drain again. Nothing is Put after Finish.
//
// VDataChain links processors of one item type: one Put cascades synchronously
// down the stages, each stage receiving in release order what the one before
// released during this call. A chain forwards Flush to its stages (draining
// each into the next on Empty) but never Finish: the owner calls Finish on the
// stages that need it. An exception thrown by a stage's Put leaves the chain's
// Put unchanged; items already moved stay where they are.
//
// A chain and its processors belong to the one thread that drives them;
// nothing here locks.
#pragma once

#include "baselib/exception.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <deque>
#include <list>
#include <vector>

template <class T> class VDataIn
{
public:
    virtual ~VDataIn() = default;
    virtual void Put(const T& item) = 0;
};

template <class T> class VDataOut
{
public:
    virtual ~VDataOut() = default;
    virtual bool Ready() const = 0;
    virtual bool Empty() const = 0;
    virtual const T& Front() = 0;
    virtual void Pop() = 0;
    virtual void Flush() {}
    virtual void Finish() {}
};

template <class In, class Out> class VDataProcessor : public VDataIn<In>, public VDataOut<Out>
{
};

// A processor whose output is a plain queue, released as soon as it is queued.
template <class In, class Out> class VQueuedProcessor : public VDataProcessor<In, Out>
{
public:
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const Out& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    // Front and Pop in one, the item moved out: a stage that hands shared
    // items on saves a count up and down for each.
    Out TakeFront()
    {
        Out item = std::move(output.front());
        output.pop_front();
        return item;
    }

protected:
    std::deque<Out> output;
};

// Passes every item through unchanged.
template <class T> class VDummyProcessor : public VQueuedProcessor<T, T>
{
public:
    void Put(const T& item) override { this->output.push_back(item); }
};

template <class T> class VDataChain : public VDataProcessor<T, T>
{
public:
    using Stage = boost::shared_ptr<VDataProcessor<T, T>>;

    VDataChain() = default;

    // Appends a stage after the last one; stages stay until Clear.
    void Add(const Stage& stage) { stages.push_back(stage); }
    // Releases every stage with what it still holds; the chain is then as
    // new, passing items through unchanged until a stage is added.
    void Clear() { stages.clear(); }

    void Put(const T& item) override
    {
        EnsureStage();
        stages.front()->Put(item);
        Cascade(0);
    }

    bool Ready() const override { return Last().Ready(); }
    bool Empty() const override { return Last().Empty(); }
    const T& Front() override { return Last().Front(); }
    void Pop() override { Last().Pop(); }

    void Flush() override
    {
        EnsureStage();
        for (size_t i = 1; i < stages.size(); ++i)
        {
            auto& from = *stages[i - 1];
            auto& to = *stages[i];
            from.Flush();
            while (!from.Empty())
            {
                to.Put(from.Front());
                from.Pop();
            }
        }
        stages.back()->Flush();
    }

    // Flush in pieces, for a stage that may hold a great many items: each
    // stage is flushed in turn as by Flush, but what it then releases moves
    // on at most `piece` items at a time, each piece cascading down the
    // later stages as a Put does, and after each piece between() runs, in
    // which the owner takes what the chain released (Ready, Front, Pop) so
    // that no stage behind the holder, nor the owner, has to hold all of it
    // at once. Every stage receives the same items in the same order, and is
    // flushed at the same point of its input, as by Flush; the owner drains
    // what is left through Empty afterwards. An exception from a stage or
    // from between() leaves the flush where it is.
    template <class Between> void Flush(size_t piece, Between&& between)
    {
        EnsureStage();
        piece = piece == 0 ? 1 : piece;
        for (size_t i = 1; i < stages.size(); ++i)
        {
            auto& from = *stages[i - 1];
            auto& to = *stages[i];
            from.Flush();
            while (!from.Empty())
            {
                for (size_t n = 0; n < piece && !from.Empty(); ++n)
                {
                    to.Put(from.Front());
                    from.Pop();
                }
                Cascade(i);
                between();
            }
        }
        stages.back()->Flush();
    }

    // Not forwarded: the owner finishes the stages that make a final pass.
    void Finish() override {}

private:
    // Moves what each stage from `first` on releases into the next one.
    void Cascade(size_t first)
    {
        for (size_t i = first + 1; i < stages.size(); ++i)
        {
            auto& from = *stages[i - 1];
            auto& to = *stages[i];
            while (from.Ready())
            {
                to.Put(from.Front());
                from.Pop();
            }
        }
    }

    // A chain without stages gets one pass-through stage, which then stays.
    void EnsureStage() const
    {
        if (stages.empty())
            stages.push_back(boost::make_shared<VDummyProcessor<T>>());
    }
    VDataProcessor<T, T>& Last() const
    {
        EnsureStage();
        return *stages.back();
    }

    mutable std::deque<Stage> stages;
};

// Where a fan-out stood when one of its inputs raised: the item and how
// many inputs had taken it. A source keeps an item that could not be handed
// on and offers it again later; given the same progress each time, the
// fan-out then starts at the input that raised, so that no input takes an
// item twice.
template <class T> struct VFanOutProgress
{
    T item{};
    size_t given = 0;
    bool pending = false;
};

// Hands each item to several inputs, in the order given. Owns nothing.
template <class T> class VMultipleIn : public VDataIn<T>
{
public:
    explicit VMultipleIn(const std::vector<VDataIn<T>*>& inputs,
                         VFanOutProgress<T>* progress = nullptr)
        : inputs(inputs), progress(progress)
    {
    }

    // Inputs before a null pointer have already received the item when the
    // error is raised.
    void Put(const T& item) override
    {
        size_t i = 0;
        if (progress != nullptr)
        {
            if (progress->pending && progress->item == item)
                i = progress->given;
            else
                progress->item = item;
            progress->pending = true;
        }
        for (; i < inputs.size(); ++i)
        {
            if (progress != nullptr)
                progress->given = i;
            if (inputs[i] == nullptr)
                ThrowNullPointer(__FILE__, __LINE__);
            inputs[i]->Put(item);
        }
        if (progress != nullptr)
        {
            progress->pending = false;
            progress->item = T{};
        }
    }

private:
    std::vector<VDataIn<T>*> inputs;
    VFanOutProgress<T>* progress;
};

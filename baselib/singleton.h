// Process-wide objects created on first use.
//
// Instance() may be called from any thread: first construction is guarded by
// one spin lock per instantiation, held only around the construction check,
// never while the caller uses the object; once the object exists, Instance()
// reads one atomic pointer and takes no lock. What the object holds is not
// guarded by it. Objects are destroyed at exit in reverse order of creation.
//
// CheckInitialized() returns the object when its IsInitialized() is true and
// throws std::runtime_error otherwise. The class name in the text comes from
// VClassName<T> (by default T::ClassName()), never from RTTI.
#pragma once

#include "baselib/exception.h"

#include <atomic>
#include <boost/format.hpp>
#include <boost/interprocess/sync/spin/mutex.hpp>
#include <mutex>
#include <string>

template <class T> struct VClassName
{
    static std::string Get() { return T::ClassName(); }
};

template <class T> class VSingleton
{
public:
    static T& Instance()
    {
        // Per-frame readers call this on several threads: once the object
        // exists, they take no lock and write nothing shared.
        if (T* const existing = Existing().load(std::memory_order_acquire))
            return *existing;
        std::lock_guard<boost::interprocess::ipcdetail::spin_mutex> guard(Lock());
        static T instance;
        Existing().store(&instance, std::memory_order_release);
        return instance;
    }

    static T& CheckInitialized(T& object)
    {
        if (!object.IsInitialized())
        {
            std::string what = (boost::format("Object %1% is not initialaized.") %
                                ("class " + VClassName<T>::Get()))
                                   .str();
            ThrowFault(what, __FILE__, __LINE__);
        }
        return object;
    }

private:
    // Set once the object is constructed; zero-initialised like the lock.
    static std::atomic<T*>& Existing()
    {
        static std::atomic<T*> existing{nullptr};
        return existing;
    }

    static boost::interprocess::ipcdetail::spin_mutex& Lock()
    {
        // Zero-initialised before any dynamic initialisation runs.
        static boost::interprocess::ipcdetail::spin_mutex lock;
        return lock;
    }
};

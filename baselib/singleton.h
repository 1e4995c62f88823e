// Process-wide objects created on first use.
//
// Instance() may be called from any thread: first construction is guarded by
// one spin lock per instantiation, held only around the construction check,
// never while the caller uses the object. What the object holds is not
// guarded by it. Objects are destroyed at exit in reverse order of creation.
//
// CheckInitialized() returns the object when its IsInitialized() is true and
// throws std::runtime_error otherwise. The class name in the text comes from
// VClassName<T> (by default T::ClassName()), never from RTTI.
#pragma once

#include "baselib/exception.h"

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
        std::lock_guard<boost::interprocess::ipcdetail::spin_mutex> guard(Lock());
        static T instance;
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
    static boost::interprocess::ipcdetail::spin_mutex& Lock()
    {
        // Zero-initialised before any dynamic initialisation runs.
        static boost::interprocess::ipcdetail::spin_mutex lock;
        return lock;
    }
};

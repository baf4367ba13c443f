#pragma once
// Process-wide singleton base: one T per process, created on first use (thread-safe
// initialisation of a function-local static) and destroyed at process exit.
//
// Derived classes may keep their constructor and destructor private and declare
// `friend class TSingleton<Derived>;`. The template also serves types that do not
// derive from it, as long as they are default constructible.

// Default visibility, so that a library built with hidden symbols shares the instance of an
// exported T with its host instead of making one of its own.
template <typename T>
class __attribute__((visibility("default"))) TSingleton
{
public:
    static T &_instance()
    {
        static T instance;
        return instance;
    }

protected:
    TSingleton() = default;
    ~TSingleton() = default;

private:
    TSingleton(const TSingleton &) = delete;
    TSingleton &operator=(const TSingleton &) = delete;
};

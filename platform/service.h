#pragma once

#include <atomic>

namespace platform {

// Each service interface has one native instance, supplied by the backend that
// CMake compiles in. Tests swap it for a fake with ScopedServiceOverride.
template <class Interface>
Interface &nativeService();

template <class Interface>
class ServiceSlot
{
public:
    static std::atomic<Interface *> &override()
    {
        static std::atomic<Interface *> slot{nullptr};
        return slot;
    }
};

template <class Interface>
Interface &service()
{
    if (Interface *fake = ServiceSlot<Interface>::override().load(std::memory_order_acquire))
        return *fake;
    return nativeService<Interface>();
}

// Installs a replacement for the lifetime of the object; nests and restores.
template <class Interface>
class ScopedServiceOverride
{
public:
    explicit ScopedServiceOverride(Interface &replacement)
        : m_previous(ServiceSlot<Interface>::override().exchange(&replacement, std::memory_order_acq_rel))
    {
    }
    ~ScopedServiceOverride() { ServiceSlot<Interface>::override().store(m_previous, std::memory_order_release); }

    ScopedServiceOverride(const ScopedServiceOverride &) = delete;
    ScopedServiceOverride &operator=(const ScopedServiceOverride &) = delete;

private:
    Interface *m_previous;
};

} // namespace platform

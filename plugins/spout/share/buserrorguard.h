#ifndef BUSERRORGUARD_H
#define BUSERRORGUARD_H

#include <cstddef>
#include <type_traits>

namespace share {

// Runs work over shared memory that another process may cut short (ftruncate
// after it was mapped): a bus error inside the watched bytes abandons the work
// and gives false, where it would end the process. The work may be left
// halfway, so it must not allocate, lock or make anything that needs
// destroying. Bus errors anywhere else go to the handler that was there before.
class BusErrorGuard
{
public:
    template<typename Work>
    static bool run(const void *start, std::size_t length, Work &&work)
    {
        using Callable = std::remove_reference_t<Work>;
        return runFunction(
            start, length, [](void *callable) { (*static_cast<Callable *>(callable))(); }, &work);
    }

private:
    static bool runFunction(const void *start, std::size_t length, void (*work)(void *), void *context);
};

} // namespace share

#endif // BUSERRORGUARD_H

#ifndef SIGNATURENUMBER_H
#define SIGNATURENUMBER_H

#include <QtGlobal>

#include <cstring>

// What a picture is made of, as the numbers its signatures compare: an
// object by its address, a real by its bits.
inline quint64 signatureNumber(const void *pointer)
{
    return quint64(reinterpret_cast<quintptr>(pointer));
}

inline quint64 signatureNumber(double real)
{
    quint64 bits = 0;
    std::memcpy(&bits, &real, sizeof bits);
    return bits;
}

#endif // SIGNATURENUMBER_H

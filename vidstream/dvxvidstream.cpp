/*
 * Keeps the process-wide registry of encoders and decoders as lists of raw pointers under one
 * mutex, with each object's address serving as its handle. addObject moves ownership out of the
 * unique_ptr into the list. deleteObject finds the handle by address, destroys the object and
 * erases it.
 */
#include "dvxvidstream.h"

#include "streamdecoder.h"
#include "streamencoder.h"

#include <algorithm>

namespace {

template<typename Object>
void *addObject(std::mutex &mutex, std::list<Object *> &objects, std::unique_ptr<Object> object)
{
    std::lock_guard<std::mutex> lock(mutex);
    objects.push_back(object.get());
    // The pointer is pushed before release, so a failing push_back leaves the unique_ptr to
    // destroy the object.
    return object.release();
}

template<typename Object>
bool deleteObject(std::mutex &mutex, std::list<Object *> &objects, void *handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found =
        std::find_if(objects.begin(), objects.end(), [handle](Object *object) { return object == handle; });
    if (found == objects.end())
        return false;
    // Destroyed under the lock, so registry calls never see a dying object.
    delete *found;
    objects.erase(found);
    return true;
}

} // namespace

dvxVidStream &dvxVidStream::instance()
{
    static dvxVidStream registry;
    return registry;
}

void *dvxVidStream::addEncoder(std::unique_ptr<StreamEncoder> encoder)
{
    return addObject(mMutex, mEncoders, std::move(encoder));
}

void *dvxVidStream::addDecoder(std::unique_ptr<StreamDecoder> decoder)
{
    return addObject(mMutex, mDecoders, std::move(decoder));
}

bool dvxVidStream::deleteEncoder(void *handle)
{
    return deleteObject(mMutex, mEncoders, handle);
}

bool dvxVidStream::deleteDecoder(void *handle)
{
    return deleteObject(mMutex, mDecoders, handle);
}

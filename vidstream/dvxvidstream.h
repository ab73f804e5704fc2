#pragma once

#include <list>
#include <memory>
#include <mutex>

class StreamDecoder;
class StreamEncoder;

// The process-wide registry of live encoders and decoders; it owns them from
// registration to deletion. Objects still registered when the library unloads
// are left alone: callers delete every handle first.
class dvxVidStream
{
public:
    static dvxVidStream &instance();

    // Registers the object and returns its handle.
    void *addEncoder(std::unique_ptr<StreamEncoder> encoder);
    void *addDecoder(std::unique_ptr<StreamDecoder> decoder);

    // Destroys the registered object of the handle; false when the handle is
    // not in the list (deleted already, null, or of the other kind).
    bool deleteEncoder(void *handle);
    bool deleteDecoder(void *handle);

private:
    dvxVidStream() = default;

    std::mutex mMutex;
    std::list<StreamDecoder *> mDecoders;
    std::list<StreamEncoder *> mEncoders;
};

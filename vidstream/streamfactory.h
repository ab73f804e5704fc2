#pragma once

#include "dvxvidstreamlib2.h"

#include <memory>

class StreamDecoder;
class StreamEncoder;

// Make the encoder or decoder of a transport type code; null for a code
// without a transport.
std::unique_ptr<StreamEncoder> createEncoder(int type, const Format &source);
std::unique_ptr<StreamDecoder> createDecoder(int type, const Format &output);

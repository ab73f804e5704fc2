#ifndef TEXTURESHARE_H
#define TEXTURESHARE_H

// Quenwick's texture sharing: pictures passed between processes of one
// machine through files mapped into memory in the user's own folder. Link
// the static library "qnkshare".
//
// Sending, once per frame (see examples/sharesendexample.cpp):
//     share::ShareSender sender;
//     sender.create("My program", width, height);        // false: name taken
//     sender.sendPixels(rgba, width * 4);                 // rows top row first
//     sender.sendTexture(texture, GL_TEXTURE_2D, width, height, true); // from OpenGL
//     sender.release();                                   // or the destructor
//
// Receiving (see examples/sharereceiveexample.cpp):
//     for (const share::SenderInfo &s : share::ShareDirectory::senders()) ...
//     share::ShareReceiver receiver;
//     receiver.open("Quenwick", width, height);
//     receiver.receivePixels(pixels, width, height);      // or receiveTexture + bind
//
// Quenwick publishes its output as the sender "Quenwick". Every user has a
// directory of their own; set QUENWICK_SHARE_DIRECTORY in both programs to use
// another. No call waits for another process: create fails (problem() says
// why) while another process holds the directory. The shared-memory layouts
// and where they live are in sharelayout.h.

#include "sharedirectory.h"
#include "sharelayout.h"
#include "sharereceiver.h"
#include "sharesender.h"

#endif // TEXTURESHARE_H

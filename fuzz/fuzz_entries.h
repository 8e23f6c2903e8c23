// The code paths that the fuzz targets drive, shared with the regression tests that replay
// every input a fuzzer once found. Each returns normally for any input; a crash, hang or
// sanitizer report is the fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

void TakeApartPackage(const uint8_t* data, size_t size);
void ParseDirectoryText(const uint8_t* data, size_t size);
void ReadProjectFile(const uint8_t* data, size_t size);
void TakeMovieOutOfProjector(const uint8_t* data, size_t size); // both readers must agree
void PlayMovie(const uint8_t* data, size_t size); // load, draw 30 frames small, seek about
void PlaySound(const uint8_t* data, size_t size); // decode and mix a sound and a stream
void PlayFlv(const uint8_t* data, size_t size);   // read an FLV file and decode its video

// A version byte, then action byte code run through the script machine.
void RunScript(const uint8_t* data, size_t size);

} // namespace fuzzing

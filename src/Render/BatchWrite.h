#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/Math.h"
#include "Render/SPVertex.h"

// Writers of batch geometry: what the renderables put into the locked buffers every frame, at
// the speed of a copy of the same bytes.

// The vertices as they are.
void BatchCopyVertices(SPVertex* out, const SPVertex* in, size_t count);
// Positions through m as points and normals as directions (row vectors), the rest as it is: the
// arithmetic of Vec3Transform and Vec3TransformNormal in the same order, so the results are the
// same to the bit.
void BatchTransformVertices(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m);
// The same into a buffer the device reads and we never do (a locked batch): a mesh's worth goes
// around the cache, which spares reading each line in before writing it over. Such writes are
// seen by the device's threads only after BatchWritesDone.
void BatchWriteTransformed(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m);
// Orders every write around the cache before what follows: a locked batch calls it once, before
// the device is given the buffer, rather than after each mesh (each fence waits for the writes).
void BatchWritesDone();
// Each index plus base, wrapping at 16 bits.
void BatchOffsetIndices(uint16_t* out, const uint16_t* in, size_t count, uint16_t base);
// Asks for bytes the next fill will read to be brought into the cache meanwhile: the batch walks
// renderables scattered over the heap, and without the hint every one starts with a wait.
void BatchPrefetch(const void* bytes, size_t count);
// The same, asked for a line at a time along the next BatchWriteTransformed on this thread (the
// next renderable's source, along the current one's transform), or at once by the next
// BatchCopyVertices. A hint: of a source bigger than the write it rides on, only the first lines
// are asked for, and a fill that makes neither call leaves it unasked.
void BatchPrefetchAlong(const void* bytes, size_t count);

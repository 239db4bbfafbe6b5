/*
 * Builds one frame's record by conforming and packing its picture, reading its sound into the
 * reused block, then assembling and appending it to the file; a failed fetch returns before
 * anything is written.
 */
#include "track/track_encoder.h"

#include "track/pack.h"

namespace track {

RecordResult WriteFrameRecord(TrackEncoder& encoder, std::int32_t i, std::FILE* file) {
  const void* frame = encoder.source.picture(encoder.source.context, i);
  if (!frame) return RecordResult::kNoPicture;
  const std::uint8_t* picture = encoder.converter.Conform(static_cast<const std::uint8_t*>(frame));
  if (!picture) return RecordResult::kNoPicture;
  PackPicture(picture, encoder.payload);
  // On failure the packed payload goes unused, and the next frame's packing overwrites it.
  if (!encoder.source.sound(encoder.source.context, i, encoder.sound)) return RecordResult::kNoSound;
  const RecordBytes& record = encoder.record.Assemble(encoder.payload, encoder.sound);
  if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) {
    return RecordResult::kWriteFailed;
  }
  return RecordResult::kWritten;
}

}  // namespace track

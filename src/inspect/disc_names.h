// The names of the disc room (src/disc) that kestrix-inspect's own units
// use as their own: reading tracks (ByteSource, the record scanner, the
// joined stream of a disc), writing output files, the order of the tracks.
#ifndef KESTRIX_INSPECT_DISC_NAMES_H_
#define KESTRIX_INSPECT_DISC_NAMES_H_

#include "disc/byte_source.h"
#include "disc/check.h"
#include "disc/disc_scan.h"
#include "disc/disc_stream.h"
#include "disc/output_file.h"
#include "disc/track_order.h"
#include "disc/track_scan.h"

namespace inspect {

using disc::BlockReader;
using disc::ByteSource;
using disc::CheckHeader;
using disc::CheckOutputName;
using disc::CompareConstantGroups;
using disc::Damage;
using disc::DamageText;
using disc::DiscScan;
using disc::DiscStream;
using disc::ExtractPayload;
using disc::ExtractSound;
using disc::FileSource;
using disc::FindBytes;
using disc::Gap;
using disc::HeaderCheck;
using disc::kDamageCutEnd;
using disc::kDamageCutStart;
using disc::kDamageFill;
using disc::kDamageIndex;
using disc::kDamageNone;
using disc::kDamageShort;
using disc::kDamageSync;
using disc::kMaxSilenceBetweenTracks;
using disc::MemorySource;
using disc::OrderTracks;
using disc::OutputFile;
using disc::ReadRecord;
using disc::RecordInfo;
using disc::ScanDisc;
using disc::ScanRecords;
using disc::ScanTrack;
using disc::Status;
using disc::StreamPiece;
using disc::TrackScan;

}  // namespace inspect

#endif  // KESTRIX_INSPECT_DISC_NAMES_H_

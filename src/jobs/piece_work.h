#pragma once

// A video conversion in pieces: which outputs are made that way, the work folder beside the
// output that keeps the finished pieces, and its manifest.
//
// An output whose container and video codec can be joined by stream copy is encoded as pieces of
// about ten seconds of video each, plus the rest of
// the output (sound, subtitles) in one run of its own so that it has no seam; the pieces and the
// rest are then joined by stream copy. Those outputs are MP4 (.mp4, .m4v), MOV and MKV with video
// encoded by libx264, libx265 or the MPEG-4 Part 2 encoder (mpeg4), and a frame rate that is known.
// Everything else (AVI, FLV, WMV, MPEG program streams and disc targets, 3GP, RM, VP8 in MKV,
// copied video, audio-only outputs) converts whole, as one run.
//
// The work folder ".STEM.work" (STEM: the final name without extension) holds piece_NNNN.mp4
// (the video, in MP4 whatever the output's container), rest.EXT and "manifest"; and
// piece_NNNN.fFFFF.mp4, the part of a piece from its frame FFFF on, where a stop cut pieces short. The manifest names
// the source (path, size, modification time), the task's settings and the pieces done; it is
// replaced atomically (written to a temporary file, synced, renamed over the old one, folder
// synced), and a piece is listed only after its file is synced. A later conversion with the same
// output name resumes from the first piece missing when the manifest matches its source and
// settings, and starts over otherwise.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jobs/media_info.h"
#include "media/engine/ffmpeg_options.h"

namespace corvell {

// The default length of a piece. Each piece costs a start of the decoder and the encoder and a
// key picture more than a whole run: shorter pieces lose less to a stop, and cost more.
inline constexpr int64_t kPieceSeconds = 10;

// What tells a source file from another of the same name: its size and modification time.
struct TSourceIdentity {
  std::string Path;
  long long Size = -1;
  int64_t ModifiedNs = 0;  // nanoseconds since 1970
  bool operator==(const TSourceIdentity&) const = default;
};
TSourceIdentity IdentityOf(const std::string& path);

// The first pictures of a piece kept as a file of their own: a stop cut the piece short there,
// and the rest of the piece is made from that frame on.
struct TPiecePart {
  int Piece = 0;
  int From = 0;    // the piece's frame the part starts with
  int Frames = 0;  // its frames; 0: up to the piece's end (the part that completed the piece)
  bool operator==(const TPiecePart&) const = default;
};

struct TPieceManifest {
  TSourceIdentity Source;
  std::string Output;       // the output's final name
  std::string Settings;     // TaskSettingsText of the task, and what else shapes the output
  int64_t PieceLength = 0;  // µs
  int PieceCount = 0;
  std::vector<int> Done;  // the pieces whose files are complete and synced, in the order done
  bool RestDone = false;  // the rest's file is complete and synced
  bool NoRest = false;    // the output has nothing but the video: there is no rest to make
  // The pieces and the rest are written under a hidden name and take their own only when
  // complete and synced, so that a file under its name is done whether or not it is listed:
  // the hosts of a conversion spread over machines keep pieces without touching the manifest.
  bool Marked = false;
  // The parts of pieces that a stop cut short, in the order kept: a piece listed as done with
  // parts is made of them, and one not done yet goes on after them.
  std::vector<TPiecePart> Parts;
  bool HasPiece(int index) const;
  // The frames of piece `index` that its parts hold, from its start.
  int Covered(int index) const;
};

// Whether piece `index` (or the rest, for -1) of the work in `folder` is done: listed, or under
// its name where the manifest says that names mean done.
bool PieceKept(const TPieceManifest& manifest, const std::string& folder, int index,
               const std::string& restExt);

std::string ManifestText(const TPieceManifest& manifest);
// False when the text is no manifest (or one of another version).
bool ParseManifest(const std::string& text, TPieceManifest& manifest);

// Replaces FOLDER/manifest atomically (temporary file, sync, rename, folder sync).
bool WriteManifest(const std::string& folder, const TPieceManifest& manifest, std::string& error);
bool ReadManifest(const std::string& folder, TPieceManifest& manifest);

// Why a manifest found does not fit the task at hand, in a few words; empty when it fits.
std::string ManifestMismatch(const TPieceManifest& found, const TPieceManifest& wanted);

// ".STEM.work" beside the final name.
std::string WorkFolderName(const std::string& finalName);
// FOLDER/piece_0003.EXT, FOLDER/rest.EXT (`ext` with its dot).
std::string PieceFileName(const std::string& folder, int index, const std::string& ext);
std::string RestFileName(const std::string& folder, const std::string& ext);
// FOLDER/piece_0003.f0120.mp4: the part of a piece from its frame `from` on.
std::string PartFileName(const std::string& folder, int index, int from);
// The hidden name a piece or the rest is written under until it is complete: FOLDER/.NAME.
std::string UnfinishedName(const std::string& file);

// Every setting of the task that shapes its output, one "name=value" line each; file names are
// left out.
std::string TaskSettingsText(const TInputOptions& input, const TOutputOptions& output);

// A piece: `seconds` rounded to whole frames of the output's frame rate (or the source's when
// the output keeps it).
struct TPieceSize {
  int64_t Length = 0;  // µs; 0: the output converts whole
  int Frames = 0;
};
// The piece for the entry's output; Length 0 when the output converts whole: a container or
// codec that cannot be joined, an unknown frame rate, or `seconds` <= 0.
TPieceSize PieceSizeFor(const TMediaInfo& entry, const TOutputOptions& output, double seconds);

// The work folders in `folder` (by their manifests): the source of each, and the folder.
std::vector<std::pair<std::string, std::string>> WorkFolders(const std::string& folder);

// The final name of a work folder in `folder` left by a conversion of `source` whose output
// name is still free; empty when there is none. The work folders of other sources, and those
// whose output exists, are left alone.
std::string FindResumableOutput(const std::string& folder, const std::string& source);

// How far the work in `folder` that a later conversion can go on from has got, for each source:
// the share of its pieces done, in percent (1 to 99). Sources without such work are left out.
std::map<std::string, int> KeptWork(const std::string& folder);

}  // namespace corvell

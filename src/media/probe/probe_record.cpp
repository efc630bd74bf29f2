/*
 * Copies a probe's report into a TProbeRecord of plain values. The text and tag record are taken
 * only from an open probe, since both warn and give nothing without a file, while the counts are
 * copied either way.
 */
#include "media/probe/probe_record.h"

namespace corvell {

TProbeRecord RecordOf(TCustomDecoder& probe) {
  TProbeRecord r;
  r.FileName = probe.GetFileName();
  r.ForcedFormat = probe.ForcedFormat();
  if (probe.Opened()) {
    r.InfoText = probe.GetFileInfoText();
    probe.GetFileInfo(r.Info);
  }
  r.FileSize = probe.FileSize();
  r.StreamCount = probe.StreamCount();
  r.ProgramCount = probe.ProgramCount();
  r.AudioStreamCount = probe.AudioStreamCount();
  r.VideoStreamCount = probe.VideoStreamCount();
  r.SubtitleStreamCount = probe.SubtitleStreamCount();
  r.FirstAudioStreamIndex = probe.FirstAudioStreamIndex();
  r.FirstVideoStreamIndex = probe.FirstVideoStreamIndex();
  r.FirstSubtitleStreamIndex = probe.FirstSubtitleStreamIndex();
  r.FirstVideoRotation = probe.FirstVideoRotation();
  r.Source = probe.SourceRecord();
  return r;
}

}  // namespace corvell

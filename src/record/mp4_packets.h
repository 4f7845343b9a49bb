#pragma once
// An MP4 read packet by packet, without decoding: where its video ends, and a copy of it written as a
// finished file. A recording is written in fragments whose header promises no length; the copy the
// user keeps carries one index before the media, with the real length, and the very same pictures and
// sound.

#include <functional>
#include <string>

#include "base/result.h"
#include "record/media_time.h"

namespace tovenix::record {

// Where the video track ends as the file holds it: the end of its latest frame (its time plus its
// duration) on the file's own time line. Unlike the file's duration it holds neither the sound's
// priming nor a sound track that runs on past the last picture. Reads only the last key frame's run
// of packets when the file can be searched, else every packet.
Result<MediaTime> read_mp4_video_end(const std::string& path);

// Copies every packet of `source` as it is into a new MP4 at `destination`, its index first. `progress`
// is told the share of the video copied (0 to 1) and may stop the copy with its failure. On failure
// `destination` may hold part of a file; the caller removes it.
Status copy_mp4_finished(const std::string& source, const std::string& destination,
                         const std::function<Status(double)>& progress);

}  // namespace tovenix::record

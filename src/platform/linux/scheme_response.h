#pragma once
// Answers to requests on the shell's custom protocols. Internal to the GTK backend.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _GInputStream GInputStream;

namespace tovenix::platform::linux {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with a status, a content type, extra headers and a body held in memory.
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                    const HeaderList& headers = {});

// The same with a body read from `stream` (`length` bytes); takes a reference of its own to the stream.
void finish_request_streamed(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                             GInputStream* stream, std::int64_t length, const HeaderList& headers = {});

// A stream of `length` bytes of the open file `fd` from `offset` on; the stream owns the descriptor.
GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace tovenix::platform::linux

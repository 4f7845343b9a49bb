#pragma once
// The formats a copied picture's clip file can take. The toolkit knows only these; the settings' copy
// format maps onto them (core::clip_format_of), so the toolkit depends on no setting.

namespace tovenix::picture {

enum class ClipFormat { Png, Jpeg, Webp };

}  // namespace tovenix::picture

#pragma once

// An owner window as the core passes it through to the platform: an HWND on
// Windows, the front-end's own pointer elsewhere, or null for none.
using PlatformWindow = void*;

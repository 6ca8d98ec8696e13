// The empty archive of a binary that embeds none: a zero byte count.  Weak,
// so that the archive the build embeds (cmake/ZevResources.cmake) replaces it;
// kept apart from Resources.cpp so that no read of it can be folded into code
// at compile time.
extern "C" __attribute__((weak, visibility("hidden"))) const unsigned char zev_resource_blob[8] = {0};

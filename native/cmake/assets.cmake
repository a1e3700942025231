# The page's files, compressed with Brotli at build time into a read-only table
# that is compiled into the executable.
add_library(velloscape_assets INTERFACE)

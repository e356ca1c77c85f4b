# Outside libraries, all from the Debian packages in packages.txt.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Called only by src/platform.
pkg_check_modules(PlatformLibraries REQUIRED IMPORTED_TARGET
                  sdl2 epoxy freetype2 fontconfig fluidsynth libcurl
                  libavformat libavcodec libavutil libswresample libswscale)

# Called by the folder that owns the format or the job.
pkg_check_modules(Codecs REQUIRED IMPORTED_TARGET zlib libpng libjpeg libtiff-4 ogg vorbisfile opusfile theoradec)
pkg_check_modules(Highway REQUIRED IMPORTED_TARGET libhwy)
pkg_check_modules(Bullet REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(Minizip REQUIRED IMPORTED_TARGET minizip zlib)

#pragma once

/// The shown pictures.
class Game_PictureList {
 public:
  /// Destroys every picture and empties the index; with `delete_cached_images` also drops the cached images.
  void Clear(bool delete_cached_images);
};

// The software blits against pixman on a 1280 x 720 32-bit screen, and the plain copy against memcpy.

#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "harness/comparison.h"
#include "library/graphics/mem_img.h"
#include "library/raster/blit.h"
#include "library/raster/rotated_blit.h"

namespace {

using namespace ReZev;

// Runs each blit on one shared scene that holds its images twice, once for each library, and
// counts every pass as a full screen of pixels. The scene is built when the first body runs; the
// comparisons themselves only store the draw functions, the name and the required ratio of the two
// rates.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

/// A screen and a sprite of random colours and alpha in the library's images and in pixman's.
struct Scene {
  MEMIMG screen{}, sprite{}, small_sprite{}, opaque{}, screen16{}, sprite16{};
  std::vector<uint32_t> screen_pixels, sprite_pixels, small_pixels;  // pixman's; the sprite premultiplied
  std::vector<uint16_t> screen16_pixels;
  // These images use the vectors' memory without copying it, so the vectors must keep their size
  // and address once the images exist. Copying a Scene would leave the copy's images pointing into
  // the first one.
  pixman_image_t *pix_screen, *pix_sprite, *pix_small, *pix_half, *pix_screen16, *pix_turned;

  Scene() {
    (void)MemImg_InitializeManager();  // Fills tables: always 0.
    const MemImgRect area{0, 0, kWidth, kHeight};
    (void)MemImg_SetDrawArea(&area);   // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);  // A store: always 0.
    // A fixed seed gives the same colours and alpha in every run.
    std::mt19937 random(5);
    // Fixed-size images of their own pixels, which the bench needs made.
    (void)MemImg_Initialize(&screen, kWidth, kHeight, -1, 0, 1, 0, 0, 0, nullptr);
    (void)MemImg_Initialize(&sprite, kWidth, kHeight, -1, 0, 1, 0, 1, 0, nullptr);
    (void)MemImg_Initialize(&small_sprite, kWidth / 2, kHeight / 2, -1, 0, 1, 0, 1, 0, nullptr);
    (void)MemImg_Initialize(&opaque, kWidth, kHeight, -1, 0, 1, 0, 0, 0, nullptr);
    Fill(screen, random, screen_pixels, false);
    Fill(sprite, random, sprite_pixels, true);
    Fill(small_sprite, random, small_pixels, true);
    Fill(opaque, random, screen_pixels, false);
    // Filling opaque has just overwritten screen_pixels with its own colours, so screen is filled
    // once more and the two agree again before pix_screen is made over the vector.
    Fill(screen, random, screen_pixels, false);
    (void)MemImg_Initialize(&screen16, kWidth, kHeight, -1, 0, 0, 0, 0, 0, nullptr);
    (void)MemImg_Initialize(&sprite16, kWidth, kHeight, -1, 0, 0, 0, 1, 0, nullptr);
    std::vector<uint32_t> unused;
    // Fill writes four bytes a pixel, here a colour word with its alpha. The mirror is dropped,
    // because pixman's side of the 16-bit comparison draws the 32-bit sprite.
    Fill(sprite16, random, unused, false);
    screen16_pixels.resize(kPixels);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint16_t value = static_cast<uint16_t>(random());
        // Rows in the image are Pitch bytes apart, while the vector is packed at kWidth values a
        // row; both receive the same 16-bit value.
        std::memcpy(screen16.Pixels + y * screen16.Store->Pitch + x * 2, &value, 2);
        screen16_pixels[static_cast<size_t>(y) * kWidth + x] = value;
      }
    }
    pix_screen16 = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                            reinterpret_cast<uint32_t*>(screen16_pixels.data()), kWidth * 2);
    pix_screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, screen_pixels.data(), kWidth * 4);
    pix_sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, sprite_pixels.data(), kWidth * 4);
    pix_small = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth / 2, kHeight / 2, small_pixels.data(), kWidth * 2);
    // Channels are 16 bits wide here: 0x8080 of 0xFFFF equals 128 of 255, the opacity that
    // blit_alpha_opacity sets on the other side.
    const pixman_color_t half{0, 0, 0, 0x8080};
    pix_half = pixman_image_create_solid_fill(&half);
    pixman_transform_t scale;
    // The matrix leads from screen to source, so 0.5 enlarges: screen column 1279 reads column 639
    // of the 640-wide sprite.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(pix_small, &scale);
    pixman_image_set_filter(pix_small, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The sprite turned by kTurn about the screen centre; pixman's matrix maps screen points to sprite points.
    pix_turned = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, sprite_pixels.data(), kWidth * 4);
    // The third column keeps the centre (640, 360) in place. With kTurn at 0.3, screen point (740,
    // 360) reads the sprite near (735.5, 330.4).
    const double c = std::cos(kTurn), s = std::sin(kTurn), cx = kWidth / 2.0, cy = kHeight / 2.0;
    pixman_transform_t turn{};
    const double rows[2][3] = {{c, s, cx - c * cx - s * cy}, {-s, c, cy + s * cx - c * cy}};
    for (int r = 0; r < 2; ++r) {
      for (int k = 0; k < 3; ++k) turn.matrix[r][k] = pixman_double_to_fixed(rows[r][k]);
    }
    // The bottom row must be 0, 0, 1 for a plain affine map; the other entries are zero from the
    // initialiser.
    turn.matrix[2][2] = pixman_fixed_1;
    pixman_image_set_transform(pix_turned, &turn);
    pixman_image_set_filter(pix_turned, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }

  // In radians, about 17 degrees; both sides of blit_rotated take their angle from here.
  static constexpr float kTurn = 0.3f;

  // Gives every pixel a random word and leaves the matching pixman pixel in mirror. The image must
  // have four bytes a pixel. With alpha set, the image keeps straight colours and only the mirror
  // is premultiplied, as pixman's OVER expects.
  static void Fill(MEMIMG& image, std::mt19937& random, std::vector<uint32_t>& mirror, bool alpha) {
    mirror.resize(static_cast<size_t>(image.Width) * image.Height);
    for (int y = 0; y < image.Height; ++y) {
      for (int x = 0; x < image.Width; ++x) {
        uint32_t value = random();
        std::memcpy(image.Pixels + y * image.Store->Pitch + x * 4, &value, 4);
        if (alpha) {
          const uint32_t a = value >> 24;
          uint32_t pre = a << 24;
          // Each colour byte is scaled by alpha and rounded down: 0x80C80000 has alpha 128 and a
          // top colour of 200, which becomes 100, giving 0x80640000.
          for (int c = 0; c < 3; ++c) pre |= (((value >> 8 * c) & 0xFF) * a / 255) << 8 * c;
          value = pre;
        }
        mirror[static_cast<size_t>(y) * image.Width + x] = value;
      }
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Wraps a draw function as a benchmark body. The function is captured by value, so the body stays
// usable after the temporary lambda is gone, and the scene is fetched before the loop so that
// building it is not timed.
template <class Draw>
bench::Body Pixels(Draw draw) {
  return [draw](benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) draw(scene);
    state.SetItemsProcessed(state.iterations() * kPixels);
  };
}

// A null mask means full opacity. Scaling or turning comes from the transform stored in the source
// image, so the offsets stay 0.
void PixmanOver(Scene& s, pixman_image_t* source, pixman_image_t* mask) {
  pixman_image_composite32(PIXMAN_OP_OVER, source, mask, s.pix_screen, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}

const bench::Comparison kBlitAlpha{"blit_alpha", Pixels([](Scene& s) {
                                     (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
                                     // The blend mode is shared state, so each draw on this side
                                     // sets its own; otherwise the 1, 128 of blit_alpha_opacity
                                     // could carry over into this blit.
                                     MemImg_BlitPlain(&s.screen, &s.sprite, 0, 0, 1, nullptr);
                                   }),
                                   Pixels([](Scene& s) { PixmanOver(s, s.pix_sprite, nullptr); }), 1.5};

const bench::Comparison kBlitAlphaOpacity{"blit_alpha_opacity", Pixels([](Scene& s) {
                                            (void)MemImg_SetBlendMode(1, 128);  // A store: always 0.
                                            MemImg_BlitPlain(&s.screen, &s.sprite, 0, 0, 1, nullptr);
                                          }),
                                          Pixels([](Scene& s) { PixmanOver(s, s.pix_sprite, s.pix_half); }), 1.5};

const bench::Comparison kBlitScaled{"blit_scaled", Pixels([](Scene& s) {
                                      (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
                                      // The target is the whole screen, twice the sprite's width
                                      // and height, so each sprite pixel covers 2 x 2 screen
                                      // pixels.
                                      const MemImgRect rect{0, 0, kWidth, kHeight};
                                      MemImg_BlitScaled(&s.screen, &s.small_sprite, &rect, 1, nullptr);
                                    }),
                                    Pixels([](Scene& s) { PixmanOver(s, s.pix_small, nullptr); }), 1.2};

// A 16-bit screen: the sprite's colour words with their alpha beside them, against pixman's OVER into R5G6B5.
const bench::Comparison kBlitAlpha16{"blit_alpha_16", Pixels([](Scene& s) {
                                       (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
                                       MemImg_BlitPlain(&s.screen16, &s.sprite16, 0, 0, 1, nullptr);
                                     }),
                                     Pixels([](Scene& s) {
                                       // Called directly because PixmanOver always draws to the
                                       // 32-bit screen.
                                       pixman_image_composite32(PIXMAN_OP_OVER, s.pix_sprite, nullptr, s.pix_screen16,
                                                                0, 0, 0, 0, 0, 0, kWidth, kHeight);
                                     }),
                                     1.0};

// The whole sprite turned about the screen centre, sampled nearest, over the screen.
const bench::Comparison kBlitRotated{"blit_rotated", Pixels([](Scene& s) {
                                       (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
                                       // What cannot be drawn draws nothing.
                                       (void)MemImg_BlitRotated(&s.screen, &s.sprite, kWidth / 2, kHeight / 2,
                                                                Scene::kTurn, 1.0f, 1.0f, 1, 0, 0, nullptr);
                                     }),
                                     Pixels([](Scene& s) { PixmanOver(s, s.pix_turned, nullptr); }), 1.5};

const bench::Comparison kBlitCopy{"blit_copy", Pixels([](Scene& s) {
                                    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
                                    MemImg_BlitPlain(&s.screen, &s.opaque, 0, 0, 0, nullptr);
                                  }),
                                  Pixels([](Scene& s) {
                                    // One copy takes whole rows, any padding included. It relies
                                    // on both images having the same pitch, which their identical
                                    // size and format arguments give.
                                    std::memcpy(s.screen.Pixels, s.opaque.Pixels,
                                                static_cast<size_t>(s.screen.Store->Pitch) * kHeight);
                                    // Makes the compiler treat the copied bytes as read, so it
                                    // cannot drop the memcpy.
                                    benchmark::ClobberMemory();
                                  }),
                                  0.8};

}  // namespace

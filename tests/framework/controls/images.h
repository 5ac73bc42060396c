// Small pictures for the tests: 16 x 16 bitmaps written to files, a coloured square in a frame
// on a magenta background (the transparent colour).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarvel::test {

inline std::string writeBitmap(const std::string& path, COLORREF colour) {
  const int size = 16, stride = size * 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool outside = x < 2 || y < 2 || x > 13 || y > 13;
      bool frame = !outside && (x == 2 || y == 2 || x == 13 || y == 13);
      COLORREF c = outside ? RGB(255, 0, 255) : frame ? RGB(0, 0, 0) : colour;
      unsigned char* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = size;
  info.biHeight = size;  // bottom-up rows, as most programs write them
  info.biPlanes = 1;
  info.biBitCount = 24;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite(&file, sizeof file, 1, f);
  std::fwrite(&info, sizeof info, 1, f);
  for (int y = size - 1; y >= 0; --y) std::fwrite(&pixels[static_cast<size_t>(y) * stride], 1, stride, f);
  std::fclose(f);
  return path;
}

// A folder for the test's pictures under the system's temporary folder.
inline std::string pictureFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string dir = std::string(base) + "tarvel-pictures\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

}  // namespace tarvel::test

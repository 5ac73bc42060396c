// What the services' tests share: a scratch folder, file helpers, and macro text runners.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "../helpers.h"

namespace tarvel::test {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "tarvel-svc-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter()++) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path_ + "*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string f = path_ + data.cFileName;
        SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(f.c_str());
      } while (FindNextFileA(h, &data));
      FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

inline std::string readFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD done = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
  bytes.resize(done);
  return bytes;
}

// A macro-text literal of a file path.
inline std::string literal(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tarvel::test

#include <atomic>
#include <mutex>
#include <thread>

#include "driver.h"

namespace tarvel::test {

// Answers the message boxes this process shows while it lives: each one's message is recorded
// and its first button pressed (OK).
class BoxAnswerer {
 public:
  BoxAnswerer() : thread_([this] { run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  void run() {
    while (!stop_) {
      for (HWND box : driver::topWindows(GetCurrentProcessId())) {
        if (driver::className(box) != "#32770") continue;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          messages_.push_back(driver::dialogMessage(box));
        }
        driver::pressButton(box, IDOK);
        driver::waitUntil([&] { return !IsWindowVisible(box); }, 2000);
      }
      Sleep(30);
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::thread thread_;
};

}  // namespace tarvel::test

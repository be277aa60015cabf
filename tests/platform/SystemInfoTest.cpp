#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/SystemInfo.h"

using namespace vek;

// The display facts exist once the display does (tests run on the offscreen driver).
TEST(SystemInfoDisplay, AnsweredOnlyOnceTheDisplayIsUp) {
  ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_EQ(SystemInfoAnswer("DISPLAY,Width"), "");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_GT(std::stoi(SystemInfoAnswer("DISPLAY,Width")), 0);
  EXPECT_GT(std::stoi(SystemInfoAnswer("display,height")), 0);
  EXPECT_NE(SystemInfoAnswer("DISPLAY,Color"), "");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

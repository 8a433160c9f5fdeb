// Sprite sequences played on an image widget (spinners, sparkles):
// - FrameAnimation plays the sprites set on it, timed in seconds per frame, with an optional start
//   delay, a pause each time a loop wraps, and self-destruction at the end of a single run;
// - AtlasFrameAnimation collects "<prefix>01", "<prefix>02", ... from a sprite atlas and plays them at
//   a frame rate, optionally holding the last frame for a number of frames.
#pragma once

#include <string>
#include <vector>

#include "engine/AssetRef.h"
#include "engine/Component.h"
#include "engine/Sprite.h"

namespace velora {

class Image;

class FrameAnimation : public Component {
public:
    std::string TypeName() const override { return "FrameAnimation"; }

    std::vector<AssetRef<Sprite>> sprite_frame;
    float duration = 0.1f;
    bool is_loop = false;
    bool play_onload = false;
    bool isDestroy = true;
    float timeDelay = 0;
    float playTimeEndDelay = 0;
    bool isNativeSize = false;
    float played_time = 0;
    bool is_playing = false;
    bool currentDelay = false;
    bool currentPlayDelay = false;

    void Play();
    void Stop() { is_playing = false; }
    void ResetToBegining();

    // Fields: "sprite_frame" (built-in sprite paths), "duration", "is_loop", "play_onload", "isDestroy",
    // "timeDelay", "playTimeEndDelay", "isNativeSize".
    void Deserialize(const Fields& fields) override;

protected:
    void Start() override;
    void Update() override;

private:
    void Show(int frame);
    Task ClearAfter(bool FrameAnimation::*flag, double seconds);

    Handle<Image> image_;
    bool loopThisRun_ = false;
};

class AtlasFrameAnimation : public Component {
public:
    std::string TypeName() const override { return "AtlasFrameAnimation"; }

    AssetRef<SpriteAtlas> atlas;
    int frameIndex = 0;
    int mFPS = 30;
    std::string mPrefix;
    bool mLoop = true;
    bool mSnap = true;
    int waittime = 0;
    std::vector<AssetRef<Sprite>> mSprites;
    bool mActive = true;
    float mDelta = 0;
    int delta = 0;

    int framesPerSecond() const { return mFPS; }
    void SetFramesPerSecond(int fps) { mFPS = fps; }
    const std::string& namePrefix() const { return mPrefix; }
    void SetNamePrefix(const std::string& prefix);  // collects the frames again when it changes
    bool loop() const { return mLoop; }
    void SetLoop(bool v) { mLoop = v; }
    int waitFrame() const { return waittime; }
    void SetWaitFrame(int frames) { waittime = frames; }
    int frames() const { return static_cast<int>(mSprites.size()); }
    bool isPlaying() const { return mActive; }

    void Play() { mActive = true; }
    void Pause() { mActive = false; }
    void ResetToBeginning();
    void RebuildSpriteList();

    // Fields: "atlas" (built-in atlas path), "framesPerSecond", "namePrefix", "loop", "snap", "waitFrame".
    void Deserialize(const Fields& fields) override;

protected:
    void Start() override { RebuildSpriteList(); }
    void Update() override;

private:
    void Show(int frame);
    Handle<Image> image_;
};

void RegisterFrameAnimationComponents();

}  // namespace velora

// The program-level game calls of the spine. Stand-in: no game yet.
#pragma once

// Once, after the audio manager exists.
void Game_Init();
// One idle frame of the message loop.
void Game_IdleFrame();
// Frees the game-wide data at the end of the run.
void Game_Shutdown();
// Keeps the CD track lists while the CD is handed back to the system.
void Game_SaveCdTrackLists();
// Restarts CD music after the disc or the device came back.
void Game_RestartCdAudio();

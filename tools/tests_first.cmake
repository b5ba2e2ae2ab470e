# Read by ctest, after every library's and program's tests are known (tools/CMakeLists.txt adds it
# to this folder's test includes, and this folder comes after them): the long tests start first.
# ctest starts the tests of highest COST first; a fresh build tree has no times of an earlier run,
# and ctest would then start the tests in the order they are declared, so a long test declared late
# (the tool server's, the desktop's) stretched the end of the run.
#
# The figures are seconds under the sanitizers on a loaded machine; only their order matters. A test
# missing here runs as before. A test named here that is no longer registered is passed over.

# Tests that hold two processors come first of all: ctest starts a test only when enough processors
# are free at once, so queued behind one-processor tests they would wait until the queue ran dry and
# then run one after another (the window tests under their lock) at the end.
foreach(
  part
  text-0
  text-1
  graphics-0
  graphics-1
  graphics-2
  graphics-3
  graphics-4
  graphics-5)
  set_tests_properties(quillmont.webdriver.editor-add-${part} PROPERTIES COST 1036)
endforeach()
set_tests_properties(quillmont.webdriver.editor PROPERTIES COST 1033)
set_tests_properties(quillmont.webdriver.editor-add-effects quillmont.webdriver.editor-add-presenter
                     PROPERTIES COST 1008)
set_tests_properties(quillmont.webdriver.edit-road PROPERTIES COST 1051)
# Three runs of the tracking tests on four processors, each making its footage afresh.
set_tests_properties(qm_mcp.made_once_cores PROPERTIES COST 1600)
set_tests_properties(quillmont.webdriver.library PROPERTIES COST 1034)
set_tests_properties(quillmont.webdriver.inspector PROPERTIES COST 1032)
set_tests_properties(qm_web.capture PROPERTIES COST 1025)
set_tests_properties(quillmont.webdriver.media PROPERTIES COST 1021)
set_tests_properties(quillmont.webdriver.proxies PROPERTIES COST 1020)
set_tests_properties(quillmont-mcp.code_layers PROPERTIES COST 1020)
foreach(share RANGE 11)
  set_tests_properties(quillmont-mcp.code_presets_${share} PROPERTIES COST 1019)
endforeach()
set_tests_properties(quillmont.window PROPERTIES COST 1017)
set_tests_properties(quillmont.webdriver.player PROPERTIES COST 1017)
set_tests_properties(quillmont.webdriver.code-layers PROPERTIES COST 1012)
set_tests_properties(quillmont.webdriver.about PROPERTIES COST 1010)
set_tests_properties(quillmont.webdriver.brands PROPERTIES COST 1007)
set_tests_properties(quillmont.webdriver.fonts PROPERTIES COST 1007)
set_tests_properties(quillmont.webdriver.export PROPERTIES COST 1004)
set_tests_properties(quillmont.webdriver.assets PROPERTIES COST 1002)
set_tests_properties(quillmont.webdriver.storage PROPERTIES COST 1001)
set_tests_properties(quillmont.webdriver.assistant PROPERTIES COST 1040)
set_tests_properties(quillmont.agent.window_link PROPERTIES COST 1030)
foreach(
  name
  library
  players
  pages
  presets_charts
  presets_text_0
  presets_text_1
  presets_text_2
  presets_promo_0
  presets_promo_1
  presets_promo_2
  presets_brand
  presets_cursors_0
  presets_cursors_1
  presets_scenes
  presets_three_0
  presets_three_1
  presets_carousels)
  set_tests_properties(qm_web.${name} PROPERTIES COST 1015)
endforeach()

# The one-processor tests of 15 seconds and more: single cases, and whole suites or parts of them
# where their cases share a process (cmake/QmTesting.cmake). The fuzz targets' bounded runs and the
# tools' own tests set theirs where they are registered.
foreach(
  entry
  "qm_mcp.sdk.promo 121"
  "qm_mcp.PassFile.RendersThePictureAndTheVideoWithTheEngine 84"
  "quillmont.PassCardTest.TheCardVideoIsMadeOnAJobAndReportedByEvent 35"
  "quillmont.PassCardTest.TheStageOfATwoLayerShapeIsItsBackdropMoving 30"
  "quillmont.PassCardTest.TwoLayerShapesComeAsABackdropAndOneSharedCard 25"
  "qm_mcp.PassLayout 25"
  "qm_engine.BuiltInEffectFrames.EveryBuiltInEffectChangesTheFrameThroughItsRun 69"
  "qm_mcp.TrackedPlacement.FollowKeysTheLayerWhereTheRendererDrawsTheSquare 60"
  "quickstart.first_project 59"
  "qm_mcp.MaskTrack.KeysAVideoMaskAnEffectShapeAndAColorLayerMaskOnTheSquare 53"
  "qm_mcp.ToolTexts.NameOnlyToolsTheModeOffersOrSaysHowToReach 43"
  "qm_engine.SmoothRender.TheInBetweenFrameShowsThePatternBetweenItsNeighbours 43"
  "qm_mcp.RegionTrack.FollowsTheSquareAlongItsPathBothWaysAndStopsWhereItVanishes 43"
  "qm_mcp.CatalogueFrames.EveryEntryAddsOnceAsOneStepAndDrawsSomethingNew 42"
  "qm_mcp.TrackProgress.BothWaysRunOnceFromZeroToOneUnderTheToolsName 41"
  "qm_mcp.FollowTrack.TurnsAndSizesTheLayerWithItsTarget 39"
  "qm_engine.SfxVoices.EveryPresetIsFoundAndRendersItsRequest 39"
  "qm_mcp.WatchTools.RangePreviewSheetTakesFourToSixteenFrames 38"
  "qm_mcp.sdk.script 38"
  "qm_mcp.sdk.export 35"
  "qm_mcp.FollowTrack.SmoothingEvensThePathAndKeepsItsEnds 32"
  "qm_mcp.RegionTrack.FollowsASquareThatGrowsAndOneThatTurns 31"
  "qm_library.PackageSaveCrash 31"
  "qm_mcp.sdk.reference 30"
  "qm_engine.RegionTracker.FollowsATurningGrowingPatchWhereTheFixedFollowerFails 30"
  "quillmont.WindowExport.TwoExportsToOnePathNeverShareTheFile 29"
  "qm_mcp.sdk.conformance 28"
  "quillmont.WindowExport.FramesForThePageArePngsHeldToTheirWidthsAndShapes 28"
  "qm_engine.ExportMemory.TenExportsOfFootageLevelOff 26"
  "qm_mcp.WatchTools.RangePreviewRendersTheCutAndReportsItsSound 25"
  "quillmont.MediaIndex.KilledWhileIndexingLeavesWholeDescriptions 24"
  "quillmont.WindowExport.StillsAndTheCoverAreWrittenAtTheirSizesAndNumberedOnCollision 24"
  "qm_mcp.FollowTrack.KeysTheLayerAlongThePathAndKeepsItsPlaceBesideTheTarget 23"
  "qm_mcp.sdk.effects 23"
  "qm_engine.FrameBlendRender.AnOutputTimeOnASourceFrameShowsThatFrameUnmixed 23"
  "qm_mcp.TrackedPlacement.ColorLayerMaskKeysStayOnTheDrawnSquare 22"
  "qm_mcp.FollowTrack.ARefusedKeyEditLeavesNoKeysAndNoStep 22"
  "qm_mcp.FollowTrack.RefusalsLeaveTheProjectAsItWas 22"
  "qm_mcp.FollowTrack.FollowsAQuarterTurnedVideoAsShown 22"
  "qm_engine.SmoothExport.PrefetchesItsFlowAndDrawsTheFramesAStillRenderShows 21"
  "qm_mcp.ProjectTemplateExport.ABuiltVideoExportsAtItsLengthAndShape 21"
  "quillmont.WindowExport.TwoQueuedExportsRunOneAtATimeWithProgressAndProbeRight 19"
  "qm_mcp.FollowTrack.LosingTheTargetDropsLaterKeysAndKeepsEarlierOnes 19"
  "quillmont.CacheStorage.AMoveKilledAtAnyPointLosesNoFileAndTheNextStartFinishesIt 19"
  "qm_mcp.sdk.colour 19"
  "qm_engine.EffectRender.part1 30"
  "qm_core.DocumentRevision.FollowsEditsAnywhereInALongList 18"
  "qm_engine.SfxVoices.EveryVoiceAtItsOwnLengthAsFfmpegMeasuresIt 18"
  "qm_engine.FreezeFrame.SavesTheFrameTheClipShowsAsFfmpegDecodesIt 18"
  "qm_mcp.RegionTrack.RefusesWhatItCannotRead 17"
  "qm_engine.LoudnessMatching.ExportsLandOnTheirTargetUnderTheCeiling 17"
  "qm_engine.PackageExport.SavedProjectExportsAsVp9AndAacMp4 17"
  "quillmont.PostersTest 16"
  "qm_mcp.WatchTools.SourcePreviewOfSoundPicturesAndTallVideo 16"
  "quillmont.Preview 16"
  "qm_mcp.WatchTools.SourcePreviewFramesComeFromTheFile 16"
  "qm_engine.EffectFrames 20"
  "qm_engine.WebCopyRun.LargeExportsGetASmallerCopyAndSmallOnesDoNot 16"
  "qm_engine.PackageExport.DefaultLimiterHoldsTheTruePeak 15"
  "qm_engine.SelfCheckRun 15"
  "qm_engine.EffectRender.part2 30"
  "qm_mcp.AppSelfCheck 15")
  string(REPLACE " " ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 seconds)
  set_tests_properties("${name}" PROPERTIES COST ${seconds})
endforeach()


µ
schema/story.protosample"4
Page
text (	Rtext
seconds (Rseconds"Y
Story
title (	Rtitle
author (	Rauthor"
pages (2.sample.PageRpagesbproto3
// The brand images by role. The build names each file by its stem and a
// content hash; these imports give the served paths.

import appIcon from "./lumetra-app-icon-square.png";
import bannerHorizontal from "./lumetra-banner-ngang.png";
import bannerSquare from "./lumetra-banner-vuông.png";
import flatMark from "./lumetra-flat-mark.svg";
import hero from "./lumetra-hero-illustration-1.png";
import logo from "./lumetra-logo.png";
import miniBanner from "./lumetra-minibanner.png";
import posterLandscape from "./lumetra-poster-ngang.png";
import posterPortrait from "./lumetra-poster-dọc.png";

export const brandImages = {
  logo,
  appIcon,
  flatMark,
  hero,
  bannerHorizontal,
  bannerSquare,
  posterPortrait,
  posterLandscape,
  miniBanner,
} as const;

export type BrandRole = keyof typeof brandImages;

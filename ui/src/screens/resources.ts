// The brand images the resources page presents, with their sizes and uses.

import { brandImages } from "../brand/brand";
import type { BrandRole } from "../brand/brand";

export type ResourceEntry = {
  id: string;
  title: string;
  kind: string;
  width: number;
  height: number;
  image: BrandRole;
  alt: string;
  usage: string;
  note: string;
};

export const resourceCatalogue: readonly ResourceEntry[] = [
  {
    id: "mini-banner",
    title: "Mini banner",
    kind: "Banner ngắn",
    width: 1717,
    height: 916,
    image: "miniBanner",
    alt: "Mini banner Lumetra",
    usage: "Dùng cho điểm chạm nhỏ trong app, onboarding hoặc khối giới thiệu ngắn.",
    note: "Tỉ lệ rộng vừa phải, hợp với khu vực header phụ và slide mở đầu.",
  },
  {
    id: "banner-horizontal",
    title: "Banner ngang",
    kind: "Banner chính",
    width: 1983,
    height: 793,
    image: "bannerHorizontal",
    alt: "Banner ngang Lumetra cho quản lý quay đóng gói",
    usage: "Dùng cho slide chính, màn giới thiệu hoặc khung ngang cần nhìn rõ thông điệp.",
    note: "Khung rất rộng, cần giữ nguyên tỉ lệ để không cắt mất chữ và nhân vật.",
  },
  {
    id: "banner-square",
    title: "Banner vuông",
    kind: "Khung vuông",
    width: 1254,
    height: 1254,
    image: "bannerSquare",
    alt: "Banner vuông Lumetra",
    usage: "Dùng cho ô tài nguyên, thumbnail lớn hoặc nội dung chia sẻ dạng vuông.",
    note: "Tỉ lệ 1:1, phù hợp các khu vực cần nhận diện nhanh mà không bị bóp hình.",
  },
  {
    id: "poster-landscape",
    title: "Poster ngang",
    kind: "Poster",
    width: 1536,
    height: 1024,
    image: "posterLandscape",
    alt: "Poster ngang hướng dẫn Lumetra",
    usage: "Dùng trong slide đào tạo, màn trình chiếu hoặc tài liệu hướng dẫn ngang.",
    note: "Giữ trọn nội dung poster, không crop ở hai cạnh khi preview.",
  },
  {
    id: "poster-portrait",
    title: "Poster dọc",
    kind: "Poster",
    width: 1024,
    height: 1536,
    image: "posterPortrait",
    alt: "Poster dọc hướng dẫn Lumetra",
    usage: "Dùng cho poster in dọc, standee tại bàn đóng gói hoặc modal xem chi tiết.",
    note: "Khung dọc cần giới hạn chiều cao nhưng vẫn giữ đúng tỉ lệ 2:3.",
  },
  {
    id: "app-icon",
    title: "App icon",
    kind: "Icon",
    width: 1024,
    height: 1024,
    image: "appIcon",
    alt: "Icon ứng dụng Lumetra",
    usage: "Dùng cho nút Tìm hiểu thêm, trạng thái trống hoặc điểm nhấn nhận diện nhỏ.",
    note: "Tỉ lệ vuông, hợp với nút nhỏ có animation nhẹ trong phần mềm.",
  },
];

export const imageOf = (entry: ResourceEntry): string => brandImages[entry.image];

const grouping = new Intl.NumberFormat("en-US");

export function formatPixelSize(width: number, height: number): string {
  return `${grouping.format(width)} × ${grouping.format(height)} px`;
}

export function formatAspectRatio(width: number, height: number): string {
  const r = width / height;
  if (Math.abs(r - 1) < 0.01) return "1:1";
  return r > 1 ? `${r.toFixed(2)}:1` : `1:${(height / width).toFixed(2)}`;
}

/** The slide after stepping by one, wrapping at both ends. */
export function stepSlide(index: number, step: 1 | -1, count = resourceCatalogue.length): number {
  return (index + step + count) % count;
}
